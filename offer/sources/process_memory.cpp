#include "offer/sources/process_memory.h"

#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <system_error>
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

namespace {

// Set only in the restarted program: the GLIBC_TUNABLES it was started
// with, after a "=" ("" when it was unset).
constexpr const char* RESTART_MARK = "QUOR_HEAP_RESTART_TUNABLES";
constexpr std::string_view HUGETLB_TUNABLE = "glibc.malloc.hugetlb";

// Puts GLIBC_TUNABLES back as the mark recorded it.
void restore_tunables(const std::string& mark) {
  if (mark.empty()) ::unsetenv("GLIBC_TUNABLES");
  else ::setenv("GLIBC_TUNABLES", mark.c_str() + 1, 1);
  ::unsetenv(RESTART_MARK);
}

}  // namespace

std::optional<std::string> huge_page_heap_tunables(const char* current, std::string_view thp_modes) {
  if (thp_modes.find("[madvise]") == std::string_view::npos) return std::nullopt;
  const std::string_view tunables = current ? current : "";
  if (tunables.find(HUGETLB_TUNABLE) != std::string_view::npos) return std::nullopt;
  std::string out(tunables);
  if (!out.empty()) out += ':';
  out += HUGETLB_TUNABLE;
  out += "=1";
  return out;
}

void start_with_huge_page_heap(char** argv) {
  if (const char* mark = std::getenv(RESTART_MARK)) {
    // Restarted: the tunable has been read; the environment is put back.
    restore_tunables(mark);
    return;
  }
  std::string modes;
  std::getline(std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled"), modes);
  const char* current = std::getenv("GLIBC_TUNABLES");
  const std::optional<std::string> tunables = huge_page_heap_tunables(current, modes);
  if (!tunables || !argv || !argv[0]) return;
  const std::string original = current ? "=" + std::string(current) : "";
  ::setenv(RESTART_MARK, original.c_str(), 1);
  ::setenv("GLIBC_TUNABLES", tunables->c_str(), 1);
  // The program's own file by its name, so that the process keeps its name.
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) ::execv(self.c_str(), argv);
  // Not restarted: the program goes on as it is.
  restore_tunables(original);
}

}  // namespace quor
