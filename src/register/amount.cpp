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

std::optional<std::int64_t> writtenAmountCents(std::string_view text) {
  const auto trim = [](std::string_view t) {
    const auto first = t.find_first_not_of(' ');
    if (first == std::string_view::npos)
      return std::string_view{};
    return t.substr(first, t.find_last_not_of(' ') - first + 1);
  };
  text = trim(text);
  bool negative = false;
  if (text.size() >= 2 && text.front() == '<' && text.back() == '>') {
    negative = true;
    text = trim(text.substr(1, text.size() - 2));
  } else if (!text.empty() && text.front() == '-') {
    negative = true;
    text.remove_prefix(1);
  }
  const auto point = text.rfind('.');
  if (point == std::string_view::npos || text.size() - point != 3 || !isDigit(text[point + 1]) ||
      !isDigit(text[point + 2]))
    return std::nullopt;
  // The whole units: plain digits, or groups of three after the first one
  // to three digits; none at all for an amount below one.
  const std::string_view units = text.substr(0, point);
  std::string digits;
  const auto firstComma = units.find(',');
  for (std::size_t i = 0; i < units.size(); ++i) {
    // From the first comma on, a comma stands before every group of three.
    const bool commaPlace =
        firstComma != std::string_view::npos && i >= firstComma && (units.size() - i) % 4 == 0;
    if (units[i] == ',') {
      if (!commaPlace || (i == firstComma && (i < 1 || i > 3)))
        return std::nullopt;
      continue;
    }
    if (!isDigit(units[i]) || commaPlace)
      return std::nullopt;
    digits.push_back(units[i]);
  }
  // More digits than any balance the sums can reach is not an amount.
  constexpr std::size_t kMostDigits = 15;
  if (digits.size() > kMostDigits)
    return std::nullopt;
  digits.append(text.substr(point + 1, 2));
  const std::int64_t cents = readDecimal(digits);
  return negative ? -cents : cents;
}

std::string formatCents(std::int64_t cents) {
  const std::string text = cents < 0 ? "-" + std::to_string(-cents) : " " + std::to_string(cents);
  return formatAmount(padAmount(text));
}

} // namespace pelkora
