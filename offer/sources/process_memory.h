// The process's memory as the services manage it. Large requests and runs
// free big buffers that the allocator would otherwise keep for reuse in
// every thread's arena; giving them back after such work keeps an idle
// service small.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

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

// The allocator's memory in transparent huge pages where the system gives
// them only on request (its "madvise" mode): a large run's buffers then
// fault in 2 MB at a time instead of 4 KB, and on some machines those
// faults took a quarter of a run. glibc reads this choice (the tunable
// glibc.malloc.hugetlb) only when a program starts, so the program starts
// itself once more with it set; its own children get the environment as it
// was. Call first thing in main. Does nothing when the tunable is already
// set, the system gives huge pages always or never, or the restart fails.
void start_with_huge_page_heap(char** argv);

// The GLIBC_TUNABLES value for that restart, given the current value (null
// when unset) and the system's transparent-huge-page mode line (as in
// /sys/kernel/mm/transparent_hugepage/enabled); nullopt when no restart is
// needed.
std::optional<std::string> huge_page_heap_tunables(const char* current, std::string_view thp_modes);

}  // namespace quor
