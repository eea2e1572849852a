/*
 * Lowers the calling thread's nice value through setpriority on its own thread id, and remembers
 * per thread whether a positive value was asked for.
 */
#include "offer/sources/thread_priority.h"

#include <sys/resource.h>
#include <unistd.h>

namespace quor {

namespace {
thread_local bool lowered = false;
}  // namespace

void lower_thread_priority(int nice) {
  if (nice > 0) lowered = true;
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), nice);
}

bool thread_priority_lowered() { return lowered; }

}  // namespace quor
