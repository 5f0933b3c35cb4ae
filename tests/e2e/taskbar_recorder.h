// The update test's build of the program shows its taskbar progress through a taskbar list that
// writes down each call, since Wine draws no taskbar.
#pragma once

namespace kestal::test {

// From now on the program's taskbar list appends one line per call to the file named by
// KESTAL_TEST_TASKBAR_RECORD (when that is set).
void record_taskbar_calls();

}  // namespace kestal::test
