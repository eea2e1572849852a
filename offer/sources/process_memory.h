// The process's memory as the services manage it. Large requests and runs
// free big buffers that the allocator would otherwise keep for reuse in
// every thread's arena; giving them back after such work keeps an idle
// service small.
#pragma once

#include <chrono>
#include <cstddef>

namespace quor {

// Returns the free memory the allocator holds to the system.
void return_free_memory();

// How long the process stays quiet before its free memory goes back.
inline constexpr std::chrono::milliseconds QUIET_BEFORE_MEMORY_RETURN{1000};

// Returns the free memory once no work has asked for this for `quiet`:
// each call moves the moment further out. Work that follows other work
// (runs one after another, a run after its upload) reuses the memory the
// earlier work freed instead of faulting fresh pages in again, and an idle
// service still ends up small.
void return_free_memory_when_quiet(std::chrono::milliseconds quiet = QUIET_BEFORE_MEMORY_RETURN);

// How many times the free memory has gone back when quiet (for tests).
size_t quiet_memory_returns();

}  // namespace quor
