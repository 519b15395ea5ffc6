#pragma once
// Amounts are text, never stored numbers. The digit form is how they are
// typed (cents as digits, right-aligned in 7), the display form is how they
// are stored and shown ("·1,234.56", 9 characters), the negative display form
// wraps it in "<" and ">". Totals too large for 9 characters (100,000.00 or
// more) use a wider display form with more digits and separators on the left.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pelkora {

// Blanks on the left up to 7 characters; longer text comes back unchanged.
std::string padAmount(std::string_view text);
// Digit text (blanks, an optional minus, digits) to display text: 9
// characters, or 11 in the negative form; wider for 8 or more digits.
std::string formatAmount(std::string_view digits);
// A 9-character display text without its separator and point (7 characters);
// any other length unchanged.
std::string amountDigits(std::string_view display);
// Cents of a display text: negative forms between "<" and ">", the wide forms
// read whole. Blanks, code 0 and empty text are 0. Saturates instead of
// overflowing on absurd input.
std::int64_t amountValue(std::string_view display);
// The signed decimal text of a number of cents, through padAmount and
// formatAmount: how every total and balance is turned back into text.
std::string formatCents(std::int64_t cents);
// A 9-character text in the display form as formatAmount gives it for 0 to 7
// digits (blank cents included): a text that shows the value amountValue
// reads from it.
bool isDisplayForm(std::string_view text);
// "1,234.56", "-0.05": an amount as a reader writes it, in as many
// characters as it needs, whatever display form it was held in.
std::string plainAmount(std::int64_t cents);
// An amount as a person writes it into a file by hand: digits (commas
// between groups of three allowed), a point and two decimals, blanks around
// it, "<" and ">" around a negative one. Its display form (formatCents of
// its value), or nothing for any other text. A display form gives itself.
std::optional<std::string> writtenAmount(std::string_view text);

} // namespace pelkora
