#include "offer/sources/subprocess.h"

#include <algorithm>
#include <chrono>
#include <string>

#include <gtest/gtest.h>

namespace quor {
namespace {

using namespace std::chrono_literals;

TEST(Subprocess, RunsWithoutShellAndCapturesOutput) {
  // Arguments reach the program as they are: no shell expands them.
  ProcessResult r = run_process({"printf", "%s|%s", "$HOME", "a b;echo x"});
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.out, "$HOME|a b;echo x");

  ProcessResult failed = run_process({"sh", "-c", "echo oops >&2; exit 3"});
  EXPECT_TRUE(failed.started);
  EXPECT_FALSE(failed.ok());
  EXPECT_EQ(failed.exit_code, 3);
  EXPECT_EQ(failed.err, "oops\n");

  ProcessOptions options;
  options.working_dir = "/";
  options.env = {{"QUOR_TEST_VALUE", "arvo"}};
  ProcessResult env = run_process({"sh", "-c", "pwd; echo $QUOR_TEST_VALUE; cat"}, options);
  EXPECT_TRUE(env.ok());
  EXPECT_EQ(env.out, "/\narvo\n");  // input is empty, so cat ends at once

  EXPECT_FALSE(run_process({"quor-no-such-program"}).started);
  EXPECT_FALSE(run_process({}).started);
  EXPECT_FALSE(find_executable("quor-no-such-program"));
  EXPECT_TRUE(find_executable("sh"));
  EXPECT_FALSE(find_executable("/etc/passwd"));  // not executable
}

// A niced child runs below the caller; the caller's own priority is kept.
TEST(Subprocess, NicedChildYields) {
  const auto niceness = [](int nice) {
    ProcessOptions options;
    options.nice = nice;
    ProcessResult r = run_process({"nice"}, options);
    EXPECT_TRUE(r.ok());
    return std::stoi(r.out);
  };
  const int base = niceness(0);
  EXPECT_EQ(niceness(10), std::min(base + 10, 19));
  EXPECT_EQ(niceness(0), base);
}

TEST(Subprocess, HangsAndFloodsAreCutShort) {
  ProcessOptions options;
  options.timeout = 300ms;
  auto start = std::chrono::steady_clock::now();
  ProcessResult hang = run_process({"sleep", "30"}, options);
  EXPECT_TRUE(hang.timed_out);
  EXPECT_FALSE(hang.ok());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);

  options.timeout = 20s;
  options.max_output_bytes = 1000;
  ProcessResult flood = run_process({"yes"}, options);
  EXPECT_TRUE(flood.output_overflow);
  EXPECT_FALSE(flood.ok());
  EXPECT_EQ(flood.out.size(), 1000u);

  // A helper left behind holding the output pipe does not keep us waiting.
  start = std::chrono::steady_clock::now();
  ProcessResult orphan = run_process({"sh", "-c", "sleep 30 & echo done"}, options);
  EXPECT_TRUE(orphan.ok());
  EXPECT_EQ(orphan.out, "done\n");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

}  // namespace
}  // namespace quor
