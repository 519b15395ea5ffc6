/*
 * Converts amounts between text and cents. formatAmount builds the display form from digits,
 * amountDigits and amountValue take it apart again, and formatCents closes the circle by sending a
 * number through padAmount and formatAmount. isDisplayForm relies on that circle: a text passes
 * when taking it apart and formatting it again gives the same characters. writtenAmount checks its
 * text strictly before handing the cents to formatCents, while plainAmount builds its text without
 * the other conversions.
 */
#include "register/amount.h"

#include "register/fixed_text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <system_error>

namespace pelkora {

namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Integer digits grouped by threes with commas, for the wide display form.
std::string groupThousands(std::string_view digits) {
  std::string out;
  const std::size_t n = digits.size();
  for (std::size_t i = 0; i < n; ++i) {
    // n - i is the number of digits still to come, so "1234567" gives "1,234,567". The test on i
    // keeps "123456" from starting with a comma.
    if (i > 0 && (n - i) % 3 == 0)
      out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

// Reads digits after leading blanks up to the first non-digit; no digits is
// 0, and a number past 64 bits is the largest value over ten.
std::int64_t readDecimal(std::string_view text) {
  // In an all-blank text the search gives npos, which min turns into the full length:
  // remove_prefix must not go past the end.
  text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
  // Unsigned, so that a sign is no digit.
  std::uint64_t value = 0;
  const std::errc error = std::from_chars(text.data(), text.data() + text.size(), value).ec;
  constexpr auto kLargest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  // from_chars leaves value at 0 when the number is out of range, so the error must be tested too.
  // The result can be negated, and ten of them still add up within 64 bits.
  if (error == std::errc::result_out_of_range || value > kLargest)
    return std::numeric_limits<std::int64_t>::max() / 10;
  return static_cast<std::int64_t>(value);
}

} // namespace

std::string padAmount(std::string_view text) {
  if (text.size() >= 7)
    return std::string(text);
  return std::string(7 - text.size(), ' ') + std::string(text);
}

std::string formatAmount(std::string_view digitText) {
  std::size_t start = 0;
  while (start < digitText.size() && digitText[start] == ' ')
    ++start;
  std::string_view rest = digitText.substr(start);
  bool negative = false;
  if (!rest.empty() && rest.front() == '-') {
    negative = true;
    rest.remove_prefix(1);
  }
  const std::string digits(rest);

  std::string display;
  // "123456" is padded to " 123456" and cut into " 1", "234" and "56", which gives " 1,234.56".
  if (digits.size() <= 7) {
    const std::string p = padAmount(digits);
    const std::string thousands = p.substr(0, 2);
    const std::string hundreds = p.substr(2, 3);
    std::string cents = p.substr(5, 2);
    // A single digit is padded with a blank, so 5 would show as ". 5" instead of ".05".
    if (digits.size() == 1)
      cents = "0" + digits;
    // The comma needs a digit on its left, which takes six digits; the blank otherwise keeps the
    // width at 9.
    const char separator = digits.size() >= 6 ? ',' : ' ';
    display = thousands + separator + hundreds + "." + cents;
  } else {
    display = groupThousands(std::string_view(digits).substr(0, digits.size() - 2)) + "." +
              digits.substr(digits.size() - 2);
  }
  return negative ? "<" + display + ">" : display;
}

std::string amountDigits(std::string_view display) {
  if (display.size() != 9)
    return std::string(display);
  std::string out;
  // Positions 2 and 6 are dropped without a look at what they hold.
  out.append(display.substr(0, 2));
  out.append(display.substr(3, 3));
  out.append(display.substr(7, 2));
  return out;
}

std::int64_t amountValue(std::string_view display) {
  // The inner text is read by the same rules, so "<      .05>" gives -5.
  if (display.size() >= 2 && display.front() == '<' && display.back() == '>')
    return -amountValue(display.substr(1, display.size() - 2));
  if (display.size() > 9) {
    // The wide form: every digit counts, the separators and the point do not.
    std::string digits;
    std::size_t i = 0;
    while (i < display.size() && display[i] == ' ')
      ++i;
    for (; i < display.size(); ++i) {
      if (isDigit(display[i]))
        digits.push_back(display[i]);
      else if (display[i] != ',' && display[i] != '.')
        break;
    }
    return readDecimal(digits);
  }
  return readDecimal(amountDigits(display));
}

std::string formatCents(std::int64_t cents) {
  const std::string text = cents < 0 ? "-" + std::to_string(-cents) : " " + std::to_string(cents);
  return formatAmount(padAmount(text));
}

bool isDisplayForm(std::string_view text) {
  if (text.size() != 9)
    return false;
  const std::string digits = amountDigits(text);
  const std::size_t first = std::min(digits.find_first_not_of(' '), digits.size());
  // formatAmount copies characters without checking them, so letters would survive the comparison
  // below.
  if (!std::all_of(digits.begin() + static_cast<std::ptrdiff_t>(first), digits.end(), isDigit))
    return false;
  // Catches a wrong separator or point: " 1 234.56" comes back as " 1,234.56" and is refused.
  return formatAmount(digits) == text;
}

std::string plainAmount(std::int64_t cents) {
  const bool negative = cents < 0;
  // In unsigned arithmetic, so that the most negative value has a magnitude.
  const std::uint64_t magnitude =
      negative ? 0 - static_cast<std::uint64_t>(cents) : static_cast<std::uint64_t>(cents);
  std::string units = std::to_string(magnitude / 100);
  // Working from the right, an inserted comma never shifts the places still to be filled.
  for (auto at = units.size(); at > 3; at -= 3)
    units.insert(at - 3, ",");
  const std::uint64_t fraction = magnitude % 100;
  return (negative ? "-" : "") + units + "." + static_cast<char>('0' + fraction / 10) +
         static_cast<char>('0' + fraction % 10);
}

std::optional<std::string> writtenAmount(std::string_view text) {
  text = withoutBlankEnds(text);
  const bool negative = text.size() >= 2 && text.front() == '<' && text.back() == '>';
  if (negative)
    text = withoutBlankEnds(text.substr(1, text.size() - 2));
  // The length is tested first because size() - 3 is unsigned and would wrap on a shorter text.
  if (text.size() < 3 || text[text.size() - 3] != '.' || !isDigit(text[text.size() - 2]) ||
      !isDigit(text.back()))
    return std::nullopt;
  const std::string_view whole = text.substr(0, text.size() - 3);
  std::string digits;
  // Digits since the last comma; with commas, every group after the first
  // has three and the first one to three.
  std::size_t group = 0;
  bool grouped = false;
  for (char c : whole) {
    if (c == ',') {
      if (group == 0 || group > 3 || (grouped && group != 3))
        return std::nullopt;
      grouped = true;
      group = 0;
    } else if (isDigit(c)) {
      digits.push_back(c);
      ++group;
    } else {
      return std::nullopt;
    }
  }
  // 15 digits of whole units keep the cents well inside 64 bits.
  if ((grouped && group != 3) || digits.size() > 15)
    return std::nullopt;
  digits.append(text.substr(text.size() - 2));
  const std::int64_t cents = readDecimal(digits);
  return formatCents(negative ? -cents : cents);
}

} // namespace pelkora
