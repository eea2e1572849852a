#include "offer/sources/http_common.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <iostream>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "offer/sources/thread_priority.h"
#include "offer/sources/unicode.h"

namespace quor {

UploadReading read_upload_form(const httplib::Request& req, const httplib::ContentReader& reader, UploadForm& form,
                               const FieldDecoder& decode_field, const UploadLimits& limits) {
  UploadReading reading;
  if (req.get_header_value("Content-Type").find("multipart/form-data") == std::string::npos) {
    if (!reader([](const char*, size_t) { return true; })) reading.problem = UploadProblem::UNREADABLE;
    return reading;
  }
  // A field is cut once it has more bytes than its characters could take.
  const size_t max_field_bytes = limits.max_field_chars * 4;
  auto refuse = [&](UploadProblem problem, const std::string& field = "") {
    if (reading.problem != UploadProblem::NONE) return;
    reading.problem = problem;
    reading.field = field;
  };
  std::vector<httplib::MultipartFormData> parts;
  size_t files = 0, fields = 0;
  bool keeping = false;  // the current part is kept
  bool ok = reader(
      [&](const httplib::MultipartFormData& header) {
        keeping = false;
        if (reading.problem != UploadProblem::NONE) return true;
        if (!header.filename.empty()) {
          if (++files > limits.max_files) {
            refuse(UploadProblem::TOO_MANY_FILES);
            return true;
          }
        } else if (header.name.empty()) {
          return true;  // neither file nor field: skipped
        } else if (++fields > limits.max_fields) {
          refuse(UploadProblem::TOO_MANY_FIELDS);
          return true;
        }
        parts.push_back(header);
        keeping = true;
        return true;
      },
      [&](const char* data, size_t length) {
        if (!keeping || reading.problem != UploadProblem::NONE) return true;
        httplib::MultipartFormData& part = parts.back();
        if (part.filename.empty() && part.content.size() + length > max_field_bytes) {
          refuse(UploadProblem::FIELD_TOO_LONG, part.name);
          return true;
        }
        part.content.append(data, length);
        return true;
      });
  if (!ok) reading.problem = UploadProblem::UNREADABLE;
  if (reading.problem != UploadProblem::NONE) return reading;
  for (auto& part : parts) {
    if (!part.filename.empty()) {
      UploadedFile file;
      file.field_name = part.name.empty() ? "files" : part.name;
      file.name = part.filename;
      file.content_type = part.content_type;
      file.data = std::move(part.content);
      form.files.push_back(std::move(file));
    } else if (!part.name.empty()) {
      std::string value = decode_field(part.content);
      if (cp_length(value) > limits.max_field_chars) {
        refuse(UploadProblem::FIELD_TOO_LONG, part.name);
        form = UploadForm{};
        return reading;
      }
      form.fields[part.name] = std::move(value);
    }
  }
  return reading;
}

std::string form_value(const UploadForm& form, const std::string& name, const std::string& fallback) {
  auto it = form.fields.find(name);
  if (it == form.fields.end()) return fallback;
  std::string v = trim(it->second);
  return v.empty() ? fallback : v;
}

std::filesystem::path program_dir() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::filesystem::current_path(ec);
  return exe.parent_path();
}

namespace {

std::atomic<int> bound_port{0};

// One thread per connection, at most max_threads at a time: the accepting
// loop waits for a free place when all are taken. A thread whose
// connection has closed waits a while for the next one before it ends, so
// that a front end polling on fresh connections does not start a thread
// (and map its stack) for every poll.
class ConnectionThreads : public httplib::TaskQueue {
 public:
  static constexpr std::chrono::seconds IDLE_THREAD_LIFETIME{2};

  explicit ConnectionThreads(size_t max_threads) : state_(std::make_shared<State>()) {
    state_->max_threads = std::max<size_t>(1, max_threads);
  }

  void enqueue(std::function<void()> fn) override {
    std::unique_lock<std::mutex> lock(state_->mutex);
    state_->changed.wait(lock, [&] { return state_->busy < state_->max_threads; });
    ++state_->busy;
    state_->waiting.push_back(std::move(fn));
    // Idle threads that are called and not yet awake still count as idle:
    // a new thread starts when the connections waiting outnumber them.
    if (state_->waiting.size() <= state_->idle) {
      state_->work.notify_one();
      return;
    }
    ++state_->threads;
    lock.unlock();
    // The thread keeps the shared state alive, so it may finish after the
    // queue is gone. When no thread can be started, the connection waits
    // for the next thread that is free or started; with none alive, the
    // accepting thread serves it.
    try {
      std::thread([state = state_] { serve(*state); }).detach();
    } catch (const std::system_error&) {
      lock.lock();
      --state_->threads;
      if (state_->threads > 0 || state_->waiting.empty()) return;
      std::function<void()> queued = std::move(state_->waiting.front());
      state_->waiting.pop_front();
      lock.unlock();
      queued();
      lock.lock();
      --state_->busy;
      state_->changed.notify_all();
    }
  }

  void shutdown() override {
    std::unique_lock<std::mutex> lock(state_->mutex);
    state_->stopping = true;
    state_->work.notify_all();
    state_->changed.wait(lock, [&] { return state_->busy == 0 && state_->threads == 0; });
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;  // a connection finished or a thread ended
    std::condition_variable work;     // a connection was queued, or the queue stops
    std::deque<std::function<void()>> waiting;
    size_t busy = 0;     // connections queued or being served
    size_t threads = 0;  // threads alive
    size_t idle = 0;     // threads waiting for a connection
    size_t max_threads = 1;
    bool stopping = false;
  };

  // Serves queued connections one after another; waits up to
  // IDLE_THREAD_LIFETIME for the next, and ends without one, when the queue
  // stops (after serving what was queued) or when a handler lowered the
  // thread's priority.
  static void serve(State& state) {
    std::unique_lock<std::mutex> lock(state.mutex);
    for (;;) {
      if (!state.waiting.empty()) {
        std::function<void()> fn = std::move(state.waiting.front());
        state.waiting.pop_front();
        lock.unlock();
        fn();
        fn = nullptr;
        lock.lock();
        --state.busy;
        state.changed.notify_all();
        // A thread whose handler lowered its priority serves no one else.
        if (thread_priority_lowered()) break;
        continue;
      }
      if (state.stopping) break;
      ++state.idle;
      const bool called = state.work.wait_for(lock, IDLE_THREAD_LIFETIME,
                                              [&] { return state.stopping || !state.waiting.empty(); });
      --state.idle;
      if (!called) break;
    }
    --state.threads;
    state.changed.notify_all();
  }

  std::shared_ptr<State> state_;
};

}  // namespace

void serve_connections_on_own_threads(httplib::Server& server, int read_timeout_seconds, size_t max_connections) {
  server.new_task_queue = [max_connections] { return new ConnectionThreads(max_connections); };
  server.set_read_timeout(std::max(1, read_timeout_seconds), 0);
}

int serve_until_stopped(httplib::Server& server, const std::string& host, int port, const std::string& service) {
  if (port == 0) {
    port = server.bind_to_any_port(host);
    if (port <= 0) {
      std::cerr << "cannot bind " << host << std::endl;
      return 1;
    }
  } else if (!server.bind_to_port(host, port)) {
    std::cerr << "cannot bind " << host << ":" << port << std::endl;
    return 1;
  }
  bound_port = port;
  std::cout << service << " running on http://127.0.0.1:" << port << std::endl;
  return server.listen_after_bind() ? 0 : 1;
}

int listening_port() { return bound_port.load(); }

}  // namespace quor
