#include "register/amount.h"

#include <limits>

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
    if (i > 0 && (n - i) % 3 == 0)
      out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

// Reads digits after leading blanks up to the first non-digit; no digits is 0.
std::int64_t readDecimal(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ')
    ++i;
  constexpr std::int64_t kLimit = std::numeric_limits<std::int64_t>::max() / 10 - 9;
  std::int64_t value = 0;
  for (; i < text.size() && isDigit(text[i]); ++i) {
    if (value > kLimit)
      return std::numeric_limits<std::int64_t>::max() / 10;
    value = value * 10 + (text[i] - '0');
  }
  return value;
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
  if (digits.size() <= 7) {
    const std::string p = padAmount(digits);
    const std::string thousands = p.substr(0, 2);
    const std::string hundreds = p.substr(2, 3);
    std::string cents = p.substr(5, 2);
    if (digits.size() == 1)
      cents = "0" + digits;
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
  out.append(display.substr(0, 2));
  out.append(display.substr(3, 3));
  out.append(display.substr(7, 2));
  return out;
}

std::int64_t amountValue(std::string_view display) {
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

} // namespace pelkora
