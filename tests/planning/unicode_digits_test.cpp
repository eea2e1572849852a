#include <gtest/gtest.h>

#include "offer/planning/instruction_overrides.h"
#include "offer/sources/month_keys.h"

namespace quor {
namespace {

// Regex digit classes match every Unicode digit; numbers read from such
// matches must never throw.
TEST(UnicodeDigits, NumbersFromMatchesNeverThrow) {
  EXPECT_FALSE(work_package_number_from_title("Työpaketti \xD9\xA3: Analyysi").has_value());
  EXPECT_FALSE(work_package_number_from_title("Työpaketti 9999999999999").has_value());
  EXPECT_EQ(work_package_number_from_title("Työpaketti 3: Analyysi").value_or(0), 3);
  EXPECT_NO_THROW(parse_month_ranges("Ù¡.Ù¢.Ù¢Ù Ù¢Ù¦ - 1.3.2026 2Ù Ù¢Ù¦"));
}

}  // namespace
}  // namespace quor
