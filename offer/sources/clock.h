// The one clock of the system. Production reads the real wall clock; tests
// install a fake so budgets and deadlines never need real waiting.
#pragma once

#include <functional>

namespace quor {

// Seconds since the Unix epoch (UTC), with sub-second precision.
double now_seconds();

// Replaces the clock (nullptr restores the real one). For tests.
void set_clock_for_tests(std::function<double()> clock);

}  // namespace quor
