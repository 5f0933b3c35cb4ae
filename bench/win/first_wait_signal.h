#pragma once

namespace kestal::bench {

// Sets the named event that the start benchmark passes in KESTAL_BENCH_FIRST_WAIT_EVENT; does
// nothing when the variable is unset. Called just before a program's loop first waits.
void signal_first_wait();

}  // namespace kestal::bench
