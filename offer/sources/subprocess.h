// Runs an external program (a document converter) as a child process,
// without a shell: the arguments go to the program as given. The child gets
// /dev/null as its input and its own process group; it is killed with its
// whole group when it outlives the time limit or writes more than allowed,
// and any helpers it leaves behind are killed when it exits.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quor {

struct ProcessOptions {
  std::chrono::milliseconds timeout{60000};
  size_t max_output_bytes = 256u << 20;  // standard output; more kills the child
  size_t max_error_bytes = 64u << 10;    // standard error kept; the rest is read and dropped
  std::filesystem::path working_dir;     // empty: the caller's
  // Variables set (or replaced) in the child's environment.
  std::vector<std::pair<std::string, std::string>> env;
  // Niceness added to the child's (0: the caller's): heavy helpers such as
  // the page-count renderer yield to the threads that answer requests.
  int nice = 0;
};

struct ProcessResult {
  bool started = false;          // the program could be found and started
  bool timed_out = false;        // killed at the time limit
  bool output_overflow = false;  // killed for writing more than max_output_bytes
  int exit_code = -1;            // exit status when it exited by itself
  int term_signal = 0;           // the signal that ended it, if any
  std::string out;               // standard output (up to the cap)
  std::string err;               // standard error (up to the cap)

  // Started, finished in time within its output cap, and exited with 0.
  bool ok() const { return started && !timed_out && !output_overflow && exit_code == 0; }
};

// Runs argv[0] with the arguments argv[1..]. argv[0] is looked up on PATH
// unless it contains a "/". Never throws.
ProcessResult run_process(const std::vector<std::string>& argv, const ProcessOptions& options = {});

// The program's full path: a name containing "/" is taken as it is; other
// names are searched on PATH. std::nullopt when no executable file is found.
std::optional<std::filesystem::path> find_executable(std::string_view name);

}  // namespace quor
