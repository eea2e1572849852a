#include "offer/sources/process_memory.h"

#include <malloc.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "offer/sources/thread_priority.h"

namespace quor {

namespace {

using Clock = std::chrono::steady_clock;

class QuietReturn {
 public:
  void request(std::chrono::milliseconds quiet) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!thread_started_) {
      // Lives as long as the process, like the run worker.
      std::thread([this] { loop(); }).detach();
      thread_started_ = true;
    }
    due_ = Clock::now() + quiet;
    changed_.notify_all();
  }
  size_t returns() const { return returns_.load(); }

 private:
  void loop() {
    lower_thread_priority(BACKGROUND_NICE);
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return due_.has_value(); });
      const Clock::time_point due = *due_;
      if (changed_.wait_until(lock, due, [&] { return due_ != due; })) continue;  // moved out
      due_.reset();
      lock.unlock();
      return_free_memory();
      returns_.fetch_add(1);
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<Clock::time_point> due_;
  bool thread_started_ = false;
  std::atomic<size_t> returns_{0};
};

QuietReturn& quiet_return() {
  static QuietReturn* instance = new QuietReturn();  // never destroyed: its thread runs on
  return *instance;
}

}  // namespace

void return_free_memory() { ::malloc_trim(0); }

void return_free_memory_when_quiet(std::chrono::milliseconds quiet) { quiet_return().request(quiet); }

size_t quiet_memory_returns() { return quiet_return().returns(); }

}  // namespace quor
