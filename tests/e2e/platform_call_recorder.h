// A test build of the program writes down its title bar and restart registration calls, since
// Wine neither draws title bars dark nor restarts programs, and the other calls whose effect Wine
// does not show (sys/platform_calls.h: the foreground grant, shell verbs, raw input, the crash
// filter, write-through moves and flushes, the Winsock option for refused connections).
#pragma once

namespace kestal::test {

// From now on the program's window attribute and restart registration calls append one line
// each to the file named by KESTAL_TEST_PLATFORM_RECORD (when that is set) and succeed; the
// platform calls append their line and are made.
void record_platform_calls();

}  // namespace kestal::test
