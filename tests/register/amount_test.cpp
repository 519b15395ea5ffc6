/*
 * Pins down how amounts move between right-aligned digits, the display form with comma and point,
 * and a signed count of cents. Tables of worked cases run through the conversions, followed by the
 * edges: blank, bracketed, badly written and very large texts. Negative amounts are displayed in
 * angle brackets instead of with a minus sign.
 */
#include "register/amount.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace pelkora {
namespace {

struct WorkedExample {
  const char *digits;
  // Nine characters wide, or eleven for a negative amount, whose brackets go around the nine.
  const char *display;
  const char *backToDigits; // nullptr where the form is not converted back
  std::int64_t value;
};

// The worked examples every amount conversion must reproduce.
constexpr WorkedExample kExamples[] = {
    {"      5", "      .05", "     05", 5},       {"     50", "      .50", "     50", 50},
    {"    500", "     5.00", "    500", 500},     {"   1234", "    12.34", "   1234", 1234},
    {"  12345", "   123.45", "  12345", 12345},   {" 123456", " 1,234.56", " 123456", 123456},
    {"1234567", "12,345.67", "1234567", 1234567}, {"      0", "      .00", "     00", 0},
    {"       ", "      .  ", "       ", 0},       {"     -5", "<      .05>", nullptr, -5},
    {"  -1234", "<    12.34>", nullptr, -1234},   {" -12345", "<   123.45>", nullptr, -12345},
    {"-123456", "< 1,234.56>", nullptr, -123456},
};

TEST(AmountTest, WorkedExamples) {
  for (const auto &e : kExamples) {
    SCOPED_TRACE(std::string("digits '") + e.digits + "'");
    EXPECT_EQ(formatAmount(e.digits), e.display);
    if (e.backToDigits) {
      // The way back is no exact mirror: 5 is shown as .05 and returns as 05, because the cents
      // keep both digits. A blank amount returns blank.
      EXPECT_EQ(amountDigits(e.display), e.backToDigits);
    }
    EXPECT_EQ(amountValue(e.display), e.value);
  }
}

TEST(AmountTest, EdgeForms) {
  EXPECT_EQ(padAmount("12"), "     12");
  // Padding only adds: a text already longer than seven characters comes back uncut.
  EXPECT_EQ(padAmount("12345678"), "12345678");
  EXPECT_EQ(formatAmount("  99999"), "   999.99");
  // The comma first appears at 1,000.00, one cent above the 999.99 before it.
  EXPECT_EQ(formatAmount(" 100000"), " 1,000.00");
  EXPECT_EQ(formatAmount("     07"), "      .07");
  EXPECT_EQ(formatAmount("     -1"), "<      .01>");
  EXPECT_EQ(amountDigits(""), "");
  // A bracketed amount comes back unchanged, not as digits.
  EXPECT_EQ(amountDigits("<   123.45>"), "<   123.45>");
  EXPECT_EQ(amountValue(""), 0);
  EXPECT_EQ(amountValue(std::string(9, '\0')), 0);
  EXPECT_EQ(amountValue(" 1,234.56"), 123456);
}

// Amounts as a person writes them into a data file, and texts that are not
// one, which are held as they stand.
TEST(AmountTest, WrittenAmountsComeInTheirDisplayForm) {
  const struct {
    const char *text;
    // No value means the text is not an amount. Two decimals are required; commas may be left out
    // but must group by threes when present, so 1250.00 passes and 12,50.00 does not.
    std::optional<std::string> display;
  } cases[] = {
      {"250.00", "   250.00"},     {"  1250.00 ", " 1,250.00"},
      {"1,250.00", " 1,250.00"},   {".05", "      .05"},
      {"0.05", "      .05"},       {"   250.00", "   250.00"},
      {"<5.00>", "<     5.00>"},   {"< 1,234.56>", "< 1,234.56>"},
      {"123456.78", "123,456.78"}, {"1,234,567.00", "1,234,567.00"},
      {"250", std::nullopt},       {"250.0", std::nullopt},
      {"2.500", std::nullopt},     {"12,50.00", std::nullopt},
      {",250.00", std::nullopt},   {"1,2500.00", std::nullopt},
      {"-5.00", std::nullopt},     {"5.00x", std::nullopt},
      {"      .  ", std::nullopt}, {"", std::nullopt},
      {"1 250.00", std::nullopt},  {"1234567890123456.00", std::nullopt},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string("text '") + c.text + "'");
    EXPECT_EQ(writtenAmount(c.text), c.display);
    if (c.display) {
      EXPECT_EQ(writtenAmount(*c.display), c.display) << "a display form gives itself";
    }
  }
}

// The texts a 9-character field can hold so that it shows what it counts:
// the display forms formatAmount gives, and nothing whose digits stand
// where the separator and the point go.
TEST(AmountTest, DisplayFormsShowTheValueTheyCount) {
  const struct {
    const char *text;
    // The point belongs in seventh place and the separator in third. 100000.00 is nine characters
    // long but has a digit in third place, so it fails.
    bool displayForm;
  } cases[] = {
      {"   125.40", true},  {"12,345.67", true},  {" 1,234.56", true},   {"      .05", true},
      {"      .00", true},  {"      .  ", true},  {"100000.00", false},  {"  1234.56", false},
      {"   12.345", false}, {"   125.4 ", false}, {"   ab1.23", false},  {"   -12.34", false},
      {"<  12.34>", false}, {"    12,50", false}, {"   250.00 ", false}, {"", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string("text '") + c.text + "'");
    EXPECT_EQ(isDisplayForm(c.text), c.displayForm);
  }
}

// 9,999,999 cents is the most that fits nine characters; one cent more takes ten, and the text
// widens instead of being cut. The last case, -4,294,967,296 cents, needs more than 32 bits.
TEST(AmountTest, WideFormsForLargeTotalsReadBackExactly) {
  struct Case {
    std::int64_t cents;
    const char *text;
  } cases[] = {
      {9999999, "99,999.99"},
      {10000000, "100,000.00"},
      {123456789, "1,234,567.89"},
      {-10000000, "<100,000.00>"},
      {-2147483648LL * 2, "<42,949,672.96>"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(formatCents(c.cents), c.text);
    EXPECT_EQ(amountValue(c.text), c.cents);
  }
  // Absurd input saturates instead of overflowing.
  EXPECT_GT(amountValue(std::string(40, '9') + ".99"), 0);
}

} // namespace
} // namespace pelkora
