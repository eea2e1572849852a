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

// Texts given apart are written exactly as the writer writes them inside
// the value: every escape, multi-byte characters, invalid UTF-8 (U+FFFD).
TEST(JsonIo, TextsGivenApartAreWrittenAsInTheValue) {
  std::string controls;
  for (int c = 0; c < 0x20; ++c) controls.push_back(static_cast<char>(c));
  const std::vector<std::string> texts = {"",
                                          "Tarjouspyyntö\n\"lainaus\" ja \\ kenoviiva\t\r\f\b",
                                          controls + "\x7f",
                                          "Työ ja år\u00a0€ 😀",
                                          std::string("rikki \xc3 \xff\xfe loppu \xe2\x82"),
                                          std::string(70000, 'x') + "\\\""};
  for (int indent : {2, -1}) {
    Json value = Json::object();
    value["before"] = "edellä";
    Json list = Json::array();
    Json whole = value;
    Json whole_list = Json::array();
    std::vector<std::string_view> views;
    for (size_t i = 0; i < texts.size(); ++i) {
      list.push_back(Json{{"name", "f" + std::to_string(i)}, {"text", text_placeholder(i)}});
      whole_list.push_back(Json{{"name", "f" + std::to_string(i)}, {"text", texts[i]}});
      views.push_back(texts[i]);
    }
    value["items"] = list;
    whole["items"] = whole_list;
    value["after"] = 3;
    whole["after"] = 3;
    const std::optional<std::vector<std::string>> pieces = dump_json_with_texts(value, views, indent);
    ASSERT_TRUE(pieces);
    std::string joined;
    for (const std::string& piece : *pieces) joined += piece;
    EXPECT_EQ(joined, dump_json(whole, indent));
  }
  // A placeholder that the value holds twice (here in another string too)
  // is not taken for the text's place.
  const Json twice = Json{{"a", text_placeholder(0)}, {"b", text_placeholder(0)}};
  EXPECT_FALSE(dump_json_with_texts(twice, {"x"}));
  EXPECT_FALSE(dump_json_with_texts(Json{{"a", "no placeholder"}}, {"x"}));
}

}  // namespace
}  // namespace quor
