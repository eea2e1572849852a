/*
 * Gives wall-clock seconds since the epoch, or the value of a function installed by tests. An
 * atomic flag lets the real path skip the mutex. set_clock_for_tests swaps the function under the
 * mutex and only then publishes the flag.
 */
#include "offer/sources/clock.h"

#include <atomic>
#include <chrono>
#include <mutex>

namespace quor {

namespace {

std::mutex& clock_mutex() {
  static std::mutex m;
  return m;
}

std::function<double()>& installed_clock() {
  static std::function<double()> f;
  return f;
}

std::atomic<bool> fake_clock{false};

}  // namespace

double now_seconds() {
  if (fake_clock.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> lock(clock_mutex());
    // The flag may already be stale, so the function is checked again under the lock; an empty one
    // falls through to the real clock.
    if (installed_clock()) return installed_clock()();
  }
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

void set_clock_for_tests(std::function<double()> clock) {
  std::lock_guard<std::mutex> lock(clock_mutex());
  installed_clock() = std::move(clock);
  fake_clock.store(static_cast<bool>(installed_clock()), std::memory_order_release);
}

}  // namespace quor
