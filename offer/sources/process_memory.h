// The process's memory as the services manage it. Large requests and runs
// free big buffers that the allocator would otherwise keep for reuse in
// every thread's arena; giving them back after such work keeps an idle
// service small.
#pragma once

namespace quor {

// Returns the free memory the allocator holds to the system.
void return_free_memory();

}  // namespace quor
