#include "statement/statement.h"

#include "text/utf8.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>

namespace pelkora {

namespace {

// The largest amount a line may have: beyond this no bank statement goes,
// and the sums of 5,000 such lines stay far inside 64 bits.
constexpr std::int64_t kMaxCents = 100'000'000'000LL;

// Windows-1252's characters at 0x80..0x9F; 0 for the five codes it leaves
// undefined, which are taken as the control codes Latin-1 has there.
constexpr std::array<char32_t, 32> kWindows1252 = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The characters of Windows-1252 that code page 437 lacks, with the nearest
// form it has. Every other character of Windows-1252 is in the code page.
struct NearestForm {
  char32_t ch;
  std::string_view text;
};
constexpr NearestForm kNearestForms[] = {
    {0x00A4, "*"},   {0x00A6, "|"},   {0x00A7, "S"},
    {0x00A8, "\""},  {0x00A9, "(C)"}, {0x00AD, "-"},
    {0x00AE, "(R)"}, {0x00AF, "-"},   {0x00B3, "3"},
    {0x00B4, "'"},   {0x00B6, "P"},   {0x00B8, ","},
    {0x00B9, "1"},   {0x00BE, "3/4"}, {0x00C0, "A"},
    {0x00C1, "A"},   {0x00C2, "A"},   {0x00C3, "A"},
    {0x00C8, "E"},   {0x00CA, "E"},   {0x00CB, "E"},
    {0x00CC, "I"},   {0x00CD, "I"},   {0x00CE, "I"},
    {0x00CF, "I"},   {0x00D0, "D"},   {0x00D2, "O"},
    {0x00D3, "O"},   {0x00D4, "O"},   {0x00D5, "O"},
    {0x00D7, "x"},   {0x00D8, "O"},   {0x00D9, "U"},
    {0x00DA, "U"},   {0x00DB, "U"},   {0x00DD, "Y"},
    {0x00DE, "TH"},  {0x00E3, "a"},   {0x00F0, "d"},
    {0x00F5, "o"},   {0x00F8, "o"},   {0x00FD, "y"},
    {0x00FE, "th"},  {0x0152, "OE"},  {0x0153, "oe"},
    {0x0160, "S"},   {0x0161, "s"},   {0x0178, "Y"},
    {0x017D, "Z"},   {0x017E, "z"},   {0x02C6, "^"},
    {0x02DC, "~"},   {0x2013, "-"},   {0x2014, "-"},
    {0x2018, "'"},   {0x2019, "'"},   {0x201A, ","},
    {0x201C, "\""},  {0x201D, "\""},  {0x201E, "\""},
    {0x2020, "+"},   {0x2021, "+"},   {0x2022, "\xE2\x88\x99"},
    {0x2026, "..."}, {0x2030, "%o"},  {0x2039, "<"},
    {0x203A, ">"},   {0x20AC, "EUR"}, {0x2122, "TM"},
};

static_assert(std::is_sorted(std::begin(kNearestForms), std::end(kNearestForms),
                             [](const NearestForm &a, const NearestForm &b) {
                               return a.ch < b.ch;
                             }),
              "kNearestForms is looked up by halves");

bool isControl(char32_t ch) {
  return ch < 0x20 || (ch >= 0x7F && ch < 0xA0);
}

// The characters of a text in its charset, one call of `take` each; a byte
// that is no character of it is given as the control code of that value.
template <class Take> void forEachCharacter(std::string_view bytes, Charset charset, Take take) {
  for (std::size_t i = 0; i < bytes.size();) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      take(static_cast<char32_t>(bytes[i++]));
      continue;
    }
    if (charset == Charset::Utf8) {
      const Utf8Char c = decodeUtf8(bytes.substr(i));
      i += c.length;
      take(c.kind == Utf8Char::Kind::Character ? c.ch : 0x80);
      continue;
    }
    const auto b = static_cast<unsigned char>(bytes[i++]);
    const char32_t mapped = b >= 0x80 && b < 0xA0 ? kWindows1252[b - 0x80] : 0;
    take(mapped != 0 ? mapped : b);
  }
}

// A character in the text the screen shows: its nearest form where the
// code page lacks it.
void appendShown(std::string &out, char32_t ch) {
  if (ch < 0x80) {
    out.push_back(static_cast<char>(ch));
    return;
  }
  const auto near = std::lower_bound(std::begin(kNearestForms), std::end(kNearestForms), ch,
                                     [](const NearestForm &f, char32_t c) { return f.ch < c; });
  if (near != std::end(kNearestForms) && near->ch == ch)
    out += near->text;
  else
    appendUtf8(out, ch);
}

// How many characters of UTF-8 text, and where the first `count` end.
std::size_t endOfCharacters(std::string_view text, std::size_t count) {
  std::size_t at = 0;
  for (std::size_t n = 0; n < count && at < text.size(); ++n)
    at += decodeUtf8(text.substr(at)).length;
  return at;
}

} // namespace

bool isCharge(LineType type) {
  return type == LineType::ServiceCharge || type == LineType::Fee;
}

Charset charsetOf(std::string_view bytes) {
  return isUtf8(bytes) ? Charset::Utf8 : Charset::Windows1252;
}

std::string cleanText(std::string_view bytes) {
  return cleanText(bytes, charsetOf(bytes));
}

std::string cleanText(std::string_view bytes, Charset charset, std::size_t maxChars) {
  std::string out;
  out.reserve(bytes.size());
  forEachCharacter(bytes, charset, [&](char32_t ch) {
    if (isControl(ch) || ch == ' ') {
      if (!out.empty() && out.back() != ' ')
        out.push_back(' ');
      return;
    }
    appendShown(out, ch);
  });
  if (!out.empty() && out.back() == ' ')
    out.pop_back();
  out.resize(endOfCharacters(out, maxChars));
  while (!out.empty() && out.back() == ' ')
    out.pop_back();
  return out;
}

std::string messageText(std::string_view bytes, Charset charset, std::size_t maxChars) {
  std::string out;
  forEachCharacter(bytes, charset, [&](char32_t ch) {
    if (!isControl(ch)) {
      appendShown(out, ch);
      return;
    }
    char code[8];
    std::snprintf(code, sizeof code, ch < 0x80 ? "\\x%02X" : "\\u%04X", static_cast<unsigned>(ch));
    out += code;
  });
  constexpr std::string_view kCut = "...";
  const std::size_t end = endOfCharacters(out, maxChars);
  if (end < out.size()) {
    out.resize(endOfCharacters(out, maxChars > kCut.size() ? maxChars - kCut.size() : 0));
    out += kCut;
  }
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

namespace {

// The marks written beside an amount's digits, before or after them.
struct Marks {
  int minus = 0, plus = 0, open = 0, close = 0, debitWords = 0, creditWords = 0, currencies = 0;
  bool valid = true;
};

// The word of letters that starts at `i`, which it passes: DR, CR or a
// currency's code ("EUR", "KR", "US$"); any other makes the text no amount.
void readWordMark(std::string_view text, std::size_t &i, Marks &m) {
  std::string word;
  while (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i])))
    word.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(text[i++]))));
  // "US$", "C$": the letters and the sign are one currency.
  const bool dollar = i < text.size() && text[i] == '$' && word.size() <= 2;
  i += dollar ? 1 : 0;
  if (word == "DR")
    ++m.debitWords;
  else if (word == "CR")
    ++m.creditWords;
  else if (word.size() == 3 || word == "KR" || dollar)
    ++m.currencies;
  else
    m.valid = false;
}

// Blanks, signs, brackets, a currency sign or code ("$", "EUR", "US$"), DR
// or CR: anything else beside the digits makes the text no amount.
void readMarks(std::string_view text, Marks &m) {
  for (std::size_t i = 0; i < text.size() && m.valid;) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (std::isalpha(b)) {
      readWordMark(text, i, m);
      continue;
    }
    const std::string_view rest = text.substr(i);
    std::size_t length = 1;
    if (b == ' ' || b == '\t' || b == 0xA0)
      length = 1; // blanks, a no-break one of Windows-1252 too
    else if (b == '-')
      ++m.minus;
    else if (b == '+')
      ++m.plus;
    else if (b == '(')
      ++m.open;
    else if (b == ')')
      ++m.close;
    else if (b == '$' || b == 0x80 || b == 0xA3 || b == 0xA5)
      ++m.currencies;
    else if (rest.starts_with("\xE2\x82\xAC")) // the euro sign in UTF-8
      length = 3, ++m.currencies;
    else if (rest.starts_with("\xC2\xA3") || rest.starts_with("\xC2\xA5")) // pound, yen
      length = 2, ++m.currencies;
    else if (rest.starts_with("\xC2\xA0")) // a no-break space
      length = 2;
    else if (rest.starts_with("\xE2\x88\x92")) // the minus sign
      length = 3, ++m.minus;
    else
      m.valid = false;
    i += length;
  }
}

// Between digits: the separators banks write, as one character each ("."
// "," "'" and the blanks, the no-break ones of UTF-8 and Windows-1252 too);
// 0 for anything else. `length` is how many bytes it took.
char separatorAt(std::string_view text, std::size_t &length) {
  length = 1;
  const char c = text[0];
  if (c == '.' || c == ',' || c == ' ' || c == '\'')
    return c;
  if (static_cast<unsigned char>(c) == 0xA0)
    return ' ';
  for (std::string_view blank : {"\xC2\xA0", "\xE2\x80\xAF", "\xE2\x80\x89"})
    if (text.starts_with(blank)) {
      length = blank.size();
      return ' ';
    }
  if (text.starts_with("\xE2\x80\x99")) { // a typographic apostrophe
    length = 3;
    return '\'';
  }
  return 0;
}

// Whether digit groups read as thousands: the first of one to three digits
// (none of them a leading zero, unless it is the only digit before a
// decimal separator), every other of three; or as lakhs, twos before a
// last three.
bool thousandsGroups(const std::vector<std::string> &groups, std::size_t count) {
  if (count < 2 || groups[0].empty() || groups[0].size() > 3 || groups[0][0] == '0')
    return false;
  const bool lakhs = count > 2 && groups[1].size() == 2;
  for (std::size_t i = 1; i < count; ++i) {
    const std::size_t wanted = lakhs && i + 1 < count ? 2 : 3;
    if (groups[i].size() != wanted)
      return false;
  }
  return lakhs ? groups[0].size() <= 2 : true;
}

// The marks before and after an amount's digits, where they are those of
// one amount: one sign, or brackets around it; one of DR and CR, and no
// sign beside it; one currency.
std::optional<Marks> amountMarks(std::string_view before, std::string_view after) {
  Marks marks;
  readMarks(before, marks);
  readMarks(after, marks);
  if (!marks.valid || marks.minus + marks.plus + marks.open > 1 || marks.open != marks.close ||
      marks.debitWords + marks.creditWords > 1 || marks.currencies > 1 ||
      (marks.minus + marks.open > 0 && marks.debitWords + marks.creditWords > 0))
    return std::nullopt;
  // Brackets around the amount, not beside it on one side.
  if (marks.open &&
      (before.find('(') == std::string_view::npos || after.find(')') == std::string_view::npos))
    return std::nullopt;
  return marks;
}

// The digit groups from the first digit to the last and the separators
// between them, after an empty group where `lead`, a separator just before
// the first digit, opens the decimals (".50"). False where anything else
// stands between digits.
bool digitGroups(std::string_view inner, char lead, std::vector<std::string> &groups,
                 std::vector<char> &separators) {
  groups.assign(1, "");
  if (lead != 0)
    separators.push_back(lead), groups.emplace_back();
  for (std::size_t i = 0; i < inner.size();) {
    if (isDigit(inner[i])) {
      groups.back().push_back(inner[i++]);
      continue;
    }
    std::size_t length = 0;
    const char separator = separatorAt(inner.substr(i), length);
    if (separator == 0 || groups.back().empty())
      return false;
    separators.push_back(separator);
    groups.emplace_back();
    i += length;
  }
  return true;
}

// The digits of the first `count` groups.
std::string joined(const std::vector<std::string> &groups, std::size_t count) {
  std::string digits;
  for (std::size_t i = 0; i < count; ++i)
    digits += groups[i];
  return digits;
}

// The units and decimals digit groups give, with the separators they show;
// false where they read as no amount.
bool readGroups(const std::vector<std::string> &groups, const std::vector<char> &separators,
                WrittenAmount &amount) {
  const std::size_t n = separators.size();
  const auto all = [&](std::size_t count) { return joined(groups, count); };
  const auto sameSeparators = [&](std::size_t count, char c) {
    return std::all_of(separators.begin(), separators.begin() + static_cast<long>(count),
                       [&](char s) { return s == c; });
  };
  if (n == 0) {
    amount.units = groups[0];
    return true;
  }
  const char lastSeparator = separators.back();
  const bool decimalMark = lastSeparator == '.' || lastSeparator == ',';
  const std::string &tail = groups.back();
  // The separators before the last one group thousands, all alike.
  const bool groupedBefore =
      n == 1 || (separators[0] != lastSeparator && sameSeparators(n - 1, separators[0]) &&
                 thousandsGroups(groups, n));
  if (decimalMark && tail.size() <= 2 && groupedBefore) {
    amount.units = all(n);
    amount.decimals = tail;
    amount.decimal = lastSeparator;
    amount.grouping = n > 1 ? separators[0] : 0;
  } else if (decimalMark && tail.size() == 3 && n == 1 && thousandsGroups(groups, 2)) {
    amount.units = groups[0];
    amount.decimals = tail;
    amount.eitherWay = lastSeparator;
  } else if (sameSeparators(n, lastSeparator) && thousandsGroups(groups, n + 1)) {
    amount.units = all(n + 1);
    amount.grouping = lastSeparator;
  } else if (decimalMark && tail.size() == 3 && groupedBefore) {
    // "0.125", "1850.500": three decimals, no thousands.
    amount.units = all(n);
    amount.decimals = tail;
    amount.decimal = lastSeparator;
    amount.grouping = n > 1 ? separators[0] : 0;
  } else {
    return false;
  }
  return true;
}

} // namespace

std::optional<WrittenAmount> readWrittenAmount(std::string_view text) {
  const std::size_t first = text.find_first_of("0123456789");
  if (first == std::string_view::npos)
    return std::nullopt;
  const std::size_t last = text.find_last_of("0123456789");
  // ".50": a separator just before the first digit opens the decimals.
  const bool noUnits = first > 0 && (text[first - 1] == '.' || text[first - 1] == ',');
  const std::size_t markEnd = noUnits ? first - 1 : first;
  const auto marks = amountMarks(text.substr(0, markEnd), text.substr(last + 1));
  if (!marks)
    return std::nullopt;
  std::vector<std::string> groups;
  std::vector<char> separators;
  if (!digitGroups(text.substr(first, last - first + 1), noUnits ? text[first - 1] : 0, groups,
                   separators))
    return std::nullopt;
  WrittenAmount amount;
  amount.negative = marks->minus + marks->open + marks->debitWords > 0;
  if (!readGroups(groups, separators, amount))
    return std::nullopt;
  if (amount.units.empty())
    amount.units.push_back('0');
  return amount;
}

std::optional<std::int64_t> amountCents(const WrittenAmount &amount, char decimal) {
  std::string units = amount.units;
  std::string decimals = amount.decimals;
  if (amount.eitherWay != 0) {
    if (decimal == 0)
      return std::nullopt;
    if (decimal != amount.eitherWay) {
      units += decimals;
      decimals.clear();
    }
  } else if (amount.decimal != 0 && decimal != 0 && amount.decimal != decimal) {
    return std::nullopt;
  }
  if (decimals.size() > 2)
    return std::nullopt;
  decimals.resize(2, '0');
  std::string digits = units + decimals;
  digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
  if (digits.size() > 13)
    return std::nullopt;
  const std::int64_t cents = std::stoll(digits);
  if (cents > kMaxCents)
    return std::nullopt;
  return amount.negative ? -cents : cents;
}

std::optional<std::int64_t> parseAmount(std::string_view text) {
  const auto amount = readWrittenAmount(text);
  if (!amount)
    return std::nullopt;
  // A thousands separator of "." or "," tells that the other is decimal.
  char decimal = amount->decimal;
  if (decimal == 0 && (amount->grouping == '.' || amount->grouping == ','))
    decimal = amount->grouping == '.' ? ',' : '.';
  return amountCents(*amount, decimal);
}

} // namespace pelkora
