#pragma once
#include "files/file_path.h"

#include "ground/app_ports.h"
#include "ground/event_queue.h"
#include "update/setup_downloader.h"
#include "update/text_fetcher.h"
#include "update/update_constants.h"
#include "update/update_error.h"
#include "ground/version.h"

namespace kestal::win {

// One update, as the installer thread does it: fetch and verify the site's current release,
// download and check its setup, hold it and check it again, start it and wait for it. The setup
// usually closes and replaces the app during that wait. How far it has come is posted as
// UpdateProgress, a few times a second at most, ending with Ended when the setup ended with code
// 0 while the app still runs; a failure, a setup's other exit code among them, is logged as
// "update: {e}" and posted as UpdateFailed instead.
void run_update_installer(const UpdateConstants& constants, const Version& offered, TextFetcher& fetcher,
                          SetupDownloader& downloader, const UpdateResult<FilePath>& folder, AppLog& log,
                          const EventProxy& proxy, const MonotonicClock& clock);

// Runs one update of the offered version (or a newer one) on a thread of its own over WinHTTP,
// the update folder and the app log.
void start_update_installer_thread(UpdateConstants constants, Version offered, EventProxy proxy);

}  // namespace kestal::win
