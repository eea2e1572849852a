#include "offer/sources/process_memory.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

namespace quor {
namespace {

// Requests close together give one return, after the last of them.
TEST(ProcessMemory, QuietReturnWaitsForTheLastRequest) {
  using namespace std::chrono_literals;
  const size_t before = quiet_memory_returns();
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 5; ++i) {
    return_free_memory_when_quiet(400ms);
    std::this_thread::sleep_for(20ms);
  }
  // A return before the last request plus its quiet time would be too early.
  while (quiet_memory_returns() == before && std::chrono::steady_clock::now() - start < 10s)
    std::this_thread::sleep_for(10ms);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 480ms);
  std::this_thread::sleep_for(900ms);
  EXPECT_EQ(quiet_memory_returns(), before + 1);
}

TEST(ProcessMemory, HugePageHeapRestartOnlyWhenAskedForAndNotChosen) {
  const char* MADVISE = "always [madvise] never";
  struct Case {
    const char* current;
    const char* modes;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {nullptr, MADVISE, "glibc.malloc.hugetlb=1"},
      {"", MADVISE, "glibc.malloc.hugetlb=1"},
      {"glibc.malloc.arena_max=2", MADVISE, "glibc.malloc.arena_max=2:glibc.malloc.hugetlb=1"},
      // Chosen already (also when turned off), or nothing to ask for.
      {"glibc.malloc.hugetlb=0", MADVISE, std::nullopt},
      {"glibc.malloc.hugetlb=1", MADVISE, std::nullopt},
      {nullptr, "[always] madvise never", std::nullopt},
      {nullptr, "always madvise [never]", std::nullopt},
      {nullptr, "", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(huge_page_heap_tunables(c.current, c.modes), c.expected) << (c.current ? c.current : "(unset)");
}

}  // namespace
}  // namespace quor
