/*
 * Starts an external program with posix_spawn and collects its standard output and standard error
 * through two pipes, polling both until each reaches end of file. run_process enforces the time
 * limit and the output cap by sending SIGKILL to the child's process group. When the child exits,
 * the group is killed as well, so leftover helpers do not linger. The order matters: pipes are
 * opened before the spawn, the parent closes its write ends right after it, the leader's exit is
 * only observed during the read loop, and the child is reaped with waitpid last.
 */
#include "offer/sources/subprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "offer/sources/thread_priority.h"

// The parent's environment block, which child_environment copies for the child.
extern char** environ;

namespace quor {

namespace {

bool is_executable_file(const std::filesystem::path& path) {
  struct stat st;
  // The regular-file test rejects directories, which would otherwise pass the X_OK check through
  // their search permission.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return ::access(path.c_str(), X_OK) == 0;
}

// Builds the child's environment: the parent's, with the overrides applied.
std::vector<std::string> child_environment(
    const std::vector<std::pair<std::string, std::string>>& overrides) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    bool replaced = false;
    for (const auto& [key, value] : overrides) {
      // The key must be followed directly by "=", so an override of "PATH" replaces "PATH=..." but
      // not "PATHX=...".
      if (entry.size() > key.size() && entry.substr(0, key.size()) == key &&
          entry[key.size()] == '=') {
        replaced = true;
      }
    }
    if (!replaced) env.emplace_back(entry);
  }
  // Overrides are appended after the copied entries; if a key is repeated in the overrides, each
  // pair is appended.
  for (const auto& [key, value] : overrides) env.push_back(key + "=" + value);
  return env;
}

struct Pipe {
  int read_fd = -1;
  int write_fd = -1;
  bool open() {
    int fds[2];
    // O_CLOEXEC keeps these descriptors from leaking into the child; only the copies made by dup2
    // onto 1 and 2 stay open there.
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    read_fd = fds[0];
    write_fd = fds[1];
    return true;
  }
  static void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    // Resetting to -1 stops the destructor from closing a descriptor that was already closed by
    // hand.
    fd = -1;
  }
  ~Pipe() {
    close_fd(read_fd);
    close_fd(write_fd);
  }
};

// Reads what is available from fd into out (up to cap; beyond it the bytes
// are dropped and *overflow set). Returns false at end of file or error.
bool drain(int fd, std::string& out, size_t cap, bool* overflow) {
  char buffer[64 * 1024];
  ssize_t n = ::read(fd, buffer, sizeof buffer);
  // Interrupted or not-ready reads count as still open, so the caller simply polls again.
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  if (n <= 0) return false;
  // With cap 10, 8 bytes already kept and 5 bytes read, room is 2: two bytes are kept, three are
  // dropped, and overflow is set.
  size_t room = cap > out.size() ? cap - out.size() : 0;
  out.append(buffer, std::min(room, static_cast<size_t>(n)));
  if (static_cast<size_t>(n) > room && overflow) *overflow = true;
  return true;
}

}  // namespace

std::optional<std::filesystem::path> find_executable(std::string_view name) {
  if (name.empty()) return std::nullopt;
  if (name.find('/') != std::string_view::npos) {
    std::filesystem::path path(name);
    if (is_executable_file(path)) return path;
    return std::nullopt;
  }
  const char* path_env = std::getenv("PATH");
  // If PATH is unset, a fixed list of standard directories is searched.
  std::string_view dirs = path_env ? path_env : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    size_t colon = dirs.find(':');
    std::string_view dir = dirs.substr(0, colon);
    // An empty PATH element, as in "/bin::/usr/bin", stands for the current directory.
    std::filesystem::path candidate = std::filesystem::path(dir.empty() ? "." : dir) / name;
    if (is_executable_file(candidate)) return candidate;
    if (colon == std::string_view::npos) break;
    dirs.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

ProcessResult run_process(const std::vector<std::string>& argv, const ProcessOptions& options) {
  ProcessResult result;
  if (argv.empty()) return result;
  auto program = find_executable(argv[0]);
  // A missing program leaves started false and exit_code -1.
  if (!program) return result;

  Pipe out_pipe, err_pipe;
  if (!out_pipe.open() || !err_pipe.open()) return result;

  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> env = child_environment(options.env);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  // Standard input is /dev/null, so a child that reads its input gets end of file at once instead
  // of waiting.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe.write_fd, 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe.write_fd, 2);
  if (!options.working_dir.empty()) {
    // addchdir_np is a non-portable extension; the child changes directory before the program
    // starts.
    posix_spawn_file_actions_addchdir_np(&actions, options.working_dir.c_str());
  }
  sigset_t no_signals, default_signals;
  sigemptyset(&no_signals);
  sigemptyset(&default_signals);
  // SIGPIPE is reset to its default action and the signal mask is cleared, so the child does not
  // inherit an ignored SIGPIPE or blocked signals from this process.
  sigaddset(&default_signals, SIGPIPE);
  posix_spawnattr_setsigmask(&attr, &no_signals);
  posix_spawnattr_setsigdefault(&attr, &default_signals);
  // A process group id of 0 makes the child the leader of a new group whose id is its pid; this is
  // what lets kill(-pid) reach it and its helpers.
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                      POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  int rc = 0;
  const auto spawn = [&] { rc = posix_spawn(&pid, program->c_str(), &actions, &attr, args.data(), envp.data()); };
  if (options.nice > 0) {
    // A child takes its niceness from the thread that starts it; a thread
    // cannot take a lowered priority back, so a short-lived one starts it.
    std::thread starter([&] {
      lower_thread_priority(options.nice);
      spawn();
    });
    starter.join();
  } else {
    spawn();
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return result;
  result.started = true;
  // Once the parent's write ends are closed, the only writers left are in the child, so reads see
  // end of file when the child and its helpers close their ends.
  Pipe::close_fd(out_pipe.write_fd);
  Pipe::close_fd(err_pipe.write_fd);

  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + options.timeout;
  bool group_killed = false;
  Clock::time_point killed_at;
  auto kill_group = [&] {
    if (!group_killed) {
      ::kill(-pid, SIGKILL);
      killed_at = Clock::now();
    }
    group_killed = true;
  };
  bool leader_exited = false;
  bool out_open = true, err_open = true;

  while (out_open || err_open) {
    if (!leader_exited) {
      // Notice the leader's exit without reaping it, so its process group
      // stays reserved while stray helpers in it are killed.
      siginfo_t info;
      std::memset(&info, 0, sizeof info);
      // Under WNOHANG, waitid returns 0 even when nothing has exited; the zeroed si_pid tells that
      // case apart.
      if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
          info.si_pid == pid) {
        leader_exited = true;
        kill_group();
      }
    }
    auto now = Clock::now();
    if (now >= deadline && !group_killed) {
      result.timed_out = true;
      kill_group();
    }
    // A process that left the group may still hold the pipes: stop reading
    // shortly after the group is gone.
    if (group_killed && now - killed_at > std::chrono::seconds(2)) break;
    pollfd fds[2];
    int nfds = 0;
    if (out_open) fds[nfds++] = {out_pipe.read_fd, POLLIN, 0};
    if (err_open) fds[nfds++] = {err_pipe.read_fd, POLLIN, 0};
    // Short waits so a leader whose helpers keep the pipes open is noticed.
    int wait_ms = 100;
    if (!group_killed) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
      // The wait never passes the deadline: with 40 ms left it waits 40 ms, and once the deadline
      // has passed it waits 0 ms.
      wait_ms = static_cast<int>(std::max<long long>(0, std::min<long long>(left, 100)));
    }
    int ready = ::poll(fds, static_cast<nfds_t>(nfds), wait_ms);
    // A poll failure other than an interruption kills the group and stops reading; the child is
    // still reaped below.
    if (ready < 0 && errno != EINTR) {
      kill_group();
      break;
    }
    for (int i = 0; i < nfds && ready > 0; ++i) {
      // POLLHUP and POLLERR also trigger a read, and that read returns false, which marks the pipe
      // as closed.
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      if (fds[i].fd == out_pipe.read_fd) {
        bool overflow = false;
        out_open = drain(out_pipe.read_fd, result.out, options.max_output_bytes, &overflow);
        if (overflow && !result.output_overflow) {
          result.output_overflow = true;
          // The group is killed once, but reading goes on until end of file or the grace period
          // ends.
          kill_group();
        }
      } else {
        // Standard error past its cap is read and dropped without killing the child, so the pipe
        // cannot fill and block it.
        err_open = drain(err_pipe.read_fd, result.err, options.max_error_bytes, nullptr);
      }
    }
  }

  int status = 0;
  // This blocking waitpid reaps the leader, whose exit may only have been observed with WNOWAIT
  // during the loop.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) {
    result.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    // A child killed by the group kill reports SIGKILL here, and exit_code stays -1.
    result.term_signal = WTERMSIG(status);
  }
  return result;
}

}  // namespace quor
