// Scheduling priority of background work: runs, the cover picture and the
// page-count renderer yield to the threads that answer requests, so status
// polls are served at once while they work.
#pragma once

namespace quor {

// The niceness background work runs at.
inline constexpr int BACKGROUND_NICE = 10;

// Lowers the calling thread's priority by `nice` (on Linux a thread's nice
// value is its own; an unprivileged thread cannot raise it again).
void lower_thread_priority(int nice);

}  // namespace quor
