/*
 * Checks when a text reads as a decimal number: digits from end to end, one leading minus for a
 * signed type, and a value the type can hold. A table puts each text through the signed and the
 * unsigned 64-bit reading side by side, and a second test narrows the type to 32 bits.
 */
#include "text/decimal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace pelkora {
namespace {

TEST(DecimalTest, WholeTextsOnly) {
  struct Case {
    const char *text;
    // An empty optional means the text is refused for that type. "-0" is 0 when signed but refused
    // when unsigned, so the minus alone rules it out.
    std::optional<std::int64_t> signedValue;
    std::optional<std::uint64_t> unsignedValue;
  } const kCases[] = {
      {"0", 0, 0},
      {"101", 101, 101},
      {"007", 7, 7},
      {"-5", -5, std::nullopt},
      {"-0", 0, std::nullopt},
      {"9223372036854775807", INT64_MAX, 9223372036854775807ULL},
      {"-9223372036854775808", INT64_MIN, std::nullopt},
      {"9223372036854775808", std::nullopt, 9223372036854775808ULL},
      {"18446744073709551616", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {"-", std::nullopt, std::nullopt},
      {"--5", std::nullopt, std::nullopt},
      {"+5", std::nullopt, std::nullopt},
      {" 5", std::nullopt, std::nullopt},
      {"5 ", std::nullopt, std::nullopt},
      {"12a", std::nullopt, std::nullopt},
      {"1.0", std::nullopt, std::nullopt},
      {"0x10", std::nullopt, std::nullopt},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(decimalNumber<std::int64_t>(c.text), c.signedValue);
    EXPECT_EQ(decimalNumber<std::uint64_t>(c.text), c.unsignedValue);
  }
}

TEST(DecimalTest, OnlyWhatTheTypeHolds) {
  EXPECT_EQ(decimalNumber<std::int32_t>("2147483647"), 2147483647);
  // One past the top gives nothing; it does not wrap round to -2147483648.
  EXPECT_EQ(decimalNumber<std::int32_t>("2147483648"), std::nullopt);
  EXPECT_EQ(decimalNumber<std::int32_t>("-2147483648"), INT32_MIN);
}

} // namespace
} // namespace pelkora
