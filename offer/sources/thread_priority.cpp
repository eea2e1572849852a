#include "offer/sources/thread_priority.h"

#include <sys/resource.h>
#include <unistd.h>

namespace quor {

void lower_thread_priority(int nice) { ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), nice); }

}  // namespace quor
