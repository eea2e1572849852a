#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "offer/sources/http_common.h"
#include "offer/sources/thread_priority.h"

namespace quor {
namespace {

// Connections are served side by side, each on a thread of its own; a
// thread whose connection closed serves the next one instead of a new
// thread being started for every poll.
TEST(ConnectionThreads, ServeSideBySideAndServeTheNextConnection) {
  httplib::Server server;
  serve_connections_on_own_threads(server, 5, 8);
  std::mutex mutex;
  std::set<long> threads;
  std::atomic<int> held{0};
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  server.Get("/poll", [&](const httplib::Request&, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(mutex);
    threads.insert(static_cast<long>(::syscall(SYS_gettid)));
    res.set_content("ok", "text/plain");
  });
  server.Get("/hold", [&](const httplib::Request&, httplib::Response& res) {
    ++held;
    released.wait();
    res.set_content("held", "text/plain");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  std::thread listener([&] { server.listen_after_bind(); });

  for (int i = 0; i < 30; ++i) {
    httplib::Client client("127.0.0.1", port);
    auto res = client.Get("/poll");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->body, "ok");
  }
  EXPECT_LE(threads.size(), 4u);

  // Three connections held open by their handlers; a fourth is answered.
  std::vector<std::thread> holders;
  for (int i = 0; i < 3; ++i) {
    holders.emplace_back([port] {
      httplib::Client client("127.0.0.1", port);
      auto res = client.Get("/hold");
      EXPECT_TRUE(res && res->body == "held");
    });
  }
  for (int i = 0; i < 500 && held < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(held.load(), 3);
  {
    httplib::Client client("127.0.0.1", port);
    auto res = client.Get("/poll");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->body, "ok");
  }
  release.set_value();
  for (std::thread& t : holders) t.join();
  server.stop();
  listener.join();
}

// A handler that lowers its thread's priority (bulk work) leaves a thread
// that serves no later connection: polls keep the normal priority.
TEST(ConnectionThreads, ThreadOfLoweredPriorityServesNoLaterConnection) {
  httplib::Server server;
  serve_connections_on_own_threads(server, 5, 8);
  std::mutex mutex;
  std::set<long> bulk_threads;
  std::vector<std::pair<long, int>> polls;  // thread, nice value
  int polls_after_bulk_on_its_thread = 0;
  server.Post("/bulk", [&](const httplib::Request&, httplib::Response& res) {
    lower_thread_priority(BACKGROUND_NICE);
    std::lock_guard<std::mutex> lock(mutex);
    bulk_threads.insert(static_cast<long>(::syscall(SYS_gettid)));
    res.set_content("done", "text/plain");
  });
  server.Get("/poll", [&](const httplib::Request&, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(mutex);
    const long tid = static_cast<long>(::syscall(SYS_gettid));
    polls.emplace_back(tid, ::getpriority(PRIO_PROCESS, static_cast<id_t>(tid)));
    polls_after_bulk_on_its_thread += bulk_threads.count(tid) > 0;
    res.set_content("ok", "text/plain");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  std::thread listener([&] { server.listen_after_bind(); });
  const int normal = ::getpriority(PRIO_PROCESS, 0);
  for (int i = 0; i < 5; ++i) {
    httplib::Client client("127.0.0.1", port);
    ASSERT_TRUE(client.Post("/bulk", "x", "text/plain"));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // its thread has ended
    ASSERT_TRUE(httplib::Client("127.0.0.1", port).Get("/poll"));
  }
  server.stop();
  listener.join();
  ASSERT_EQ(polls.size(), 5u);
  EXPECT_EQ(polls_after_bulk_on_its_thread, 0);
  for (const auto& poll : polls) EXPECT_EQ(poll.second, normal);
}

}  // namespace
}  // namespace quor
