#pragma once
#include "files/file_path.h"

#include "ground/app_ports.h"
#include "ground/event_queue.h"
#include "update/setup_downloader.h"
#include "update/text_fetcher.h"
#include "update/update_constants.h"

namespace kestal::win {

// One update, as the installer thread does it: fetch and verify the site's current release,
// download and check its setup, start it. A failure is logged as "update: {e}" and posted as
// UpdateFailed; a started setup posts nothing, since it closes and replaces the app.
void run_update_installer(const UpdateConstants& constants, TextFetcher& fetcher, SetupDownloader& downloader,
                          const FilePath& folder, AppLog& log, const EventProxy& proxy);

// Runs one update on a thread of its own over WinHTTP, the update folder and the app log.
void start_update_installer_thread(UpdateConstants constants, EventProxy proxy);

}  // namespace kestal::win
