// Scheduling priority of background work: runs, uploads, the cover picture
// and the page-count renderer yield to the threads that answer requests, so
// status polls are served at once while they work.
#pragma once

namespace quor {

// The niceness background work runs at.
inline constexpr int BACKGROUND_NICE = 10;

// Lowers the calling thread's priority by `nice` (on Linux a thread's nice
// value is its own; an unprivileged thread cannot raise it again).
void lower_thread_priority(int nice);

// Whether the calling thread has lowered its priority: a pooled thread that
// has ends instead of serving others at that priority.
bool thread_priority_lowered();

}  // namespace quor
