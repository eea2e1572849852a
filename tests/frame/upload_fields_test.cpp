#include <gtest/gtest.h>

#include "offer/frame/http_handler.h"

namespace quor {
namespace {

TEST(UploadFields, UndecodableBytesAreDropped) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"Hyvä tarjous", "Hyvä tarjous"},
      {"a\xFF" "b", "ab"},
      {"\xC3", ""},                         // cut two-byte sequence
      {"x\xE2\x82", "x"},                   // cut three-byte sequence
      {"\xED\xA0\x80ok", "ok"},             // surrogate half
      {"\xF0\x9F\x98\x80!", "\xF0\x9F\x98\x80!"},
      {"\xC0\xAF/", "/"},                   // overlong slash
  };
  for (const Case& c : cases) EXPECT_EQ(drop_invalid_utf8(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace quor
