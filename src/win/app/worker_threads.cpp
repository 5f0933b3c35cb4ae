#include "app/worker_threads.h"

#include <utility>

#include "app/last_chance.h"
#include "sys/app_log.h"

namespace kestal::win {

const WorkerThreads& worker_threads() {
  static const WorkerThreads threads{
      [](const char* name, std::function<void()> work) {
        try {
          start_thread(name, std::move(work));
          return true;
        } catch (...) {
          return false;
        }
      },
      [](std::string_view line) { app_log(line); }};
  return threads;
}

}  // namespace kestal::win
