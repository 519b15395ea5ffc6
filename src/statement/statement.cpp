#include "statement/statement.h"

#include "text/utf8.h"

#include <cctype>

namespace pelkora {

namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// The largest amount a line may have: beyond this no bank statement goes,
// and the sums of 5,000 such lines stay far inside 64 bits.
constexpr std::int64_t kMaxCents = 100'000'000'000LL;

} // namespace

bool isCharge(LineType type) {
  return type == LineType::ServiceCharge || type == LineType::Fee;
}

std::string cleanText(std::string_view bytes) {
  std::string text;
  const bool utf8 = isUtf8(bytes);
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) {
      text.push_back(' ');
    } else if (b < 0x80 || utf8) {
      text.push_back(c);
    } else {
      // Latin-1 to UTF-8; 0x80..0x9F are control codes there too.
      if (b < 0xA0) {
        text.push_back(' ');
        continue;
      }
      appendUtf8(text, b);
    }
  }
  std::string out;
  for (char c : text) {
    if (c == ' ' && (out.empty() || out.back() == ' '))
      continue;
    out.push_back(c);
  }
  while (!out.empty() && out.back() == ' ')
    out.pop_back();
  return out;
}

std::string checkDigits(std::string_view text) {
  std::string digits;
  for (char c : text) {
    if (c == ' ' || c == '#')
      continue;
    if (!isDigit(c))
      return "";
    if (digits.empty() && c == '0')
      continue;
    digits.push_back(c);
  }
  return digits.size() > kMaxCheckDigits ? "" : digits;
}

std::optional<std::int64_t> parseAmount(std::string_view text) {
  const std::size_t first = text.find_first_of("0123456789");
  if (first == std::string_view::npos)
    return std::nullopt;
  const std::size_t last = text.find_last_of("0123456789");

  bool negative = false;
  // Around the number: signs, brackets, currency signs and codes, blanks.
  const auto readMarks = [&](std::string_view marks, bool after) {
    std::string letters;
    for (char c : marks) {
      if (c == '-' || c == '(' || c == ')')
        negative = true;
      else if (std::isalpha(static_cast<unsigned char>(c)))
        letters.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
    // A trailing DR is money out, CR money in; other letters are currency.
    if (after && letters.size() >= 2 && letters.substr(letters.size() - 2) == "DR")
      negative = true;
  };
  readMarks(text.substr(0, first), false);
  readMarks(text.substr(last + 1), true);

  // Between the first and the last digit only digits and separators.
  std::string digits;
  std::size_t separators = 0;
  char lastSeparator = 0;
  std::size_t digitsAfterLast = 0;
  bool lastSeparatorRepeats = false;
  bool mixed = false; // both separators were written
  const std::string_view inner = text.substr(first, last - first + 1);
  for (std::size_t i = 0; i < inner.size(); ++i) {
    const char c = inner[i];
    if (isDigit(c)) {
      digits.push_back(c);
      ++digitsAfterLast;
    } else if (c == '.' || c == ',') {
      lastSeparatorRepeats = c == lastSeparator;
      mixed = mixed || (lastSeparator != 0 && c != lastSeparator);
      lastSeparator = c;
      ++separators;
      digitsAfterLast = 0;
    } else if (c == ' ' || c == '\'') {
      // thousands grouping
    } else if (static_cast<unsigned char>(c) == 0xC2 && i + 1 < inner.size() &&
               static_cast<unsigned char>(inner[i + 1]) == 0xA0) {
      ++i; // a no-break space, UTF-8
    } else if (static_cast<unsigned char>(c) == 0xA0) {
      // a no-break space, Latin-1
    } else {
      return std::nullopt;
    }
  }

  std::size_t decimals = 0;
  if (separators > 0 && !lastSeparatorRepeats && digitsAfterLast <= 2)
    decimals = digitsAfterLast;
  else if (separators > 0 && (digitsAfterLast != 3 || mixed))
    return std::nullopt;
  // Cents: two decimals whatever was written.
  if (decimals == 0)
    digits += "00";
  else if (decimals == 1)
    digits += "0";
  while (digits.size() > 1 && digits.front() == '0')
    digits.erase(0, 1);
  if (digits.size() > 13)
    return std::nullopt;
  const std::int64_t cents = std::stoll(digits);
  if (cents > kMaxCents)
    return std::nullopt;
  return negative ? -cents : cents;
}

} // namespace pelkora
