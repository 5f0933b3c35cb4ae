// A test build of the program writes down its title bar and restart registration calls, since
// Wine neither draws title bars dark nor restarts programs.
#pragma once

namespace kestal::test {

// From now on the program's window attribute and restart registration calls append one line
// each to the file named by KESTAL_TEST_PLATFORM_RECORD (when that is set) and succeed.
void record_platform_calls();

}  // namespace kestal::test
