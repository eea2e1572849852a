#include "offer/sources/json_io.h"

#include <gtest/gtest.h>

namespace quor {
namespace {

TEST(JsonIo, NestingPastTheBoundIsRefused) {
  auto nested = [](size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_EQ(json_nesting_depth(R"({"a": [1, {"b": "[[[{{{"}], "c": "\"]"})"), 3u);
  EXPECT_TRUE(parse_json(nested(MAX_JSON_DEPTH)));
  EXPECT_FALSE(parse_json(nested(MAX_JSON_DEPTH + 1)));
  // A hostile body a hundred thousand levels deep is refused, not walked.
  EXPECT_FALSE(parse_json(nested(100000)));
  EXPECT_EQ(*parse_json(R"({"x": [[1]]})"), (Json{{"x", Json::array({Json::array({1})})}}));
}

}  // namespace
}  // namespace quor
