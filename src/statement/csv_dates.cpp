/*
 * Reads one date cell as a bank wrote it and turns it into YYYY-MM-DD in two stages, since the
 * order of day and month may be unknown at first. readDateCell cuts the trimmed text into tokens,
 * drops a time of day at the end, and tries the numeric forms before those with a month name. The
 * DateCell it returns says only that the form fits. isoDate then takes the order, checks the
 * calendar and writes the date, or returns an empty string. The functions share no changing state.
 */
#include "statement/csv_dates.h"

#include "statement/csv_words.h"
#include "statement/statement.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace pelkora::csv {

namespace {

// A month by the first letters of its name, in English, German, French,
// Spanish and Dutch; the longer beginnings first where two share one.
struct MonthName {
  std::string_view start;
  int month;
};
// "juin" and "juil" need their fourth letter, because "jui" alone could be June or July; a word
// cut to "jui" matches nothing.
constexpr MonthName kMonthNames[] = {
    {"janv", 1}, {"jan", 1},  {"ene", 1},  {"feb", 2},  {"fevr", 2}, {"fev", 2},
    {"mar", 3},  {"mrz", 3},  {"mrt", 3},  {"apr", 4},  {"avr", 4},  {"abr", 4},
    {"may", 5},  {"mai", 5},  {"mei", 5},  {"juin", 6}, {"jun", 6},  {"juil", 7},
    {"jul", 7},  {"aug", 8},  {"aou", 8},  {"ago", 8},  {"sep", 9},  {"oct", 10},
    {"okt", 10}, {"nov", 11}, {"dec", 12}, {"dez", 12}, {"dic", 12}};

// 0 stands for no month, and callers use it as false.
int monthOfName(std::string_view word) {
  if (word.size() < 3)
    return 0;
  for (const MonthName &m : kMonthNames)
    if (word.starts_with(m.start))
      return m.month;
  return 0;
}

// A date cell in parts: digit runs, words (lower case, accents off) and the
// marks between them, a run of blanks as one.
struct Token {
  enum Kind { Number, Word, Mark } kind;
  std::string text;
  // Set for a Mark only, whose text stays empty; 0 for numbers and words.
  char mark = 0;
};

// "3. Nov 2026" gives 3, '.', ' ', "nov", ' ', 2026: a blank after another mark is kept, and only
// a blank after a blank is skipped.
std::vector<Token> tokensOf(std::string_view text, Charset charset) {
  const std::string plain = plainLetters(text, charset);
  std::vector<Token> tokens;
  for (std::size_t i = 0; i < plain.size();) {
    const char c = plain[i];
    // Moves `i` past the run itself, so the branches that call it must not advance `i` again.
    const auto run = [&](auto belongs) {
      std::size_t end = i;
      while (end < plain.size() && belongs(plain[end]))
        ++end;
      std::string part = plain.substr(i, end - i);
      i = end;
      return part;
    };
    if (isDigit(c))
      tokens.push_back({Token::Number, run(isDigit), 0});
    else if (isLower(c))
      tokens.push_back({Token::Word, run(isLower), 0});
    else if (c == ' ' && !tokens.empty() && tokens.back().kind == Token::Mark &&
             tokens.back().mark == ' ')
      ++i;
    else
      tokens.push_back({Token::Mark, "", c}), ++i;
  }
  return tokens;
}

// Widths count digits, leading zeros included. They also bound what reaches std::stoi below, at
// most 8 digits, so it cannot overflow an int.
bool isNumberToken(const Token &t, std::size_t minWidth, std::size_t maxWidth) {
  return t.kind == Token::Number && t.text.size() >= minWidth && t.text.size() <= maxWidth;
}
bool isMarkToken(const Token &t, std::string_view marks) {
  return t.kind == Token::Mark && marks.find(t.mark) != std::string_view::npos;
}

// Whether tokens from `at` on are a time of day and nothing else: "14:33",
// "14:33:05", "2:33 PM", "14:33:05.123Z", "14:33:05+01:00", "09:15 UTC".
bool isTimeOfDay(const std::vector<Token> &t, std::size_t at) {
  std::size_t i = at;
  // Steps over one token if it passes the test; otherwise `i` stays, so an optional part can be
  // tried and left.
  const auto next = [&](auto test) {
    if (i < t.size() && test(t[i])) {
      ++i;
      return true;
    }
    return false;
  };
  const auto number = [](std::size_t lo, std::size_t hi) {
    return [=](const Token &x) { return isNumberToken(x, lo, hi); };
  };
  const auto mark = [](std::string_view marks) {
    return [=](const Token &x) { return isMarkToken(x, marks); };
  };
  // The test returned refers to the list's array, which lasts only to the end of the full
  // expression: use it inside the same next(...) call, never from a variable.
  const auto word = [](std::initializer_list<std::string_view> words) {
    return [=](const Token &x) {
      return x.kind == Token::Word && std::find(words.begin(), words.end(), x.text) != words.end();
    };
  };
  if (!next(number(1, 2)) || !next(mark(":")) || !next(number(2, 2)))
    return false;
  if (next(mark(":")) && !next(number(2, 2)))
    return false;
  if (next(mark(".,")) && !next(number(1, 9)))
    return false;
  // A blank with no "am" or "pm" after it is given back, so in "09:15 UTC" the zone step starts
  // from that blank.
  const std::size_t beforeHalf = i;
  next(mark(" "));
  if (!next(word({"am", "pm"})))
    i = beforeHalf;
  const std::size_t beforeZone = i;
  next(mark(" "));
  if (next(mark("+-"))) {
    if (!next(number(2, 4)))
      return false;
    if (next(mark(":")) && !next(number(2, 2)))
      return false;
  } else if (!next(word({"z", "utc", "gmt"}))) {
    i = beforeZone;
  }
  return i == t.size();
}

// Two digits fall in 2000 to 2099: "26" is 2026 and "99" is 2099.
int yearOf(const std::string &digits) {
  const int year = std::stoi(digits);
  return digits.size() == 2 ? 2000 + year : year;
}

// `month` must be 1 to 12, as it indexes the table; isoDate tests that first.
int daysIn(int month, int year) {
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// A time of day after the date, after a blank or an ISO "T", taken off.
void dropTimeOfDay(std::vector<Token> &t) {
  for (std::size_t k = 0; k < t.size(); ++k) {
    if (!isMarkToken(t[k], ":"))
      continue;
    // The token before the first colon is the hour, and the one before that the blank or "t",
    // which goes too. "2026-11-02T14:33" has its colon at 7, so five tokens stay, the count
    // readNumberDate expects. A colon left in place makes both date readers refuse the cell.
    if (k >= 2 &&
        (isMarkToken(t[k - 2], " ") || (t[k - 2].kind == Token::Word && t[k - 2].text == "t")) &&
        isTimeOfDay(t, k - 1))
      t.resize(k - 2);
    break;
  }
}

// A date in numbers alone: "20261102", "2026-11-02", or "03/11/2026" of
// which the order of day and month is open. False for any other form.
bool readNumberDate(const std::vector<Token> &t, DateCell &date) {
  const std::size_t n = t.size();
  // Reads t[1] and t[3], so test n == 5 before calling it. Both marks must agree: "2026-11/02" is
  // refused.
  const auto sameMarks = [&](std::string_view marks) {
    return isMarkToken(t[1], marks) && t[3].kind == Token::Mark && t[3].mark == t[1].mark;
  };
  if (n == 1 && isNumberToken(t[0], 8, 8)) { // 20261102
    const int value = std::stoi(t[0].text);
    // 20261102 / 10000 is 2026, 20261102 / 100 % 100 is 11, and 20261102 % 100 is 2.
    date.year = value / 10000, date.first = value / 100 % 100, date.second = value % 100;
  } else if (n == 5 && sameMarks("-/.") && isNumberToken(t[0], 4, 4) && isNumberToken(t[2], 1, 2) &&
             isNumberToken(t[4], 1, 2)) { // 2026-11-02
    date.year = std::stoi(t[0].text), date.first = std::stoi(t[2].text),
    date.second = std::stoi(t[4].text);
  } else if (n == 5 && sameMarks("-/.") && isNumberToken(t[0], 1, 2) && isNumberToken(t[2], 1, 2) &&
             (isNumberToken(t[4], 2, 2) || isNumberToken(t[4], 4, 4))) {
    date.year = yearOf(t[4].text), date.first = std::stoi(t[0].text),
    date.second = std::stoi(t[2].text);
    // Here `first` and `second` stay as written; in the other forms they are month and day.
    date.orderOpen = true;
    date.dayFirstOnly = t[1].mark == '.';
  } else {
    return false;
  }
  return true;
}

// A date with its month by name: "3 Nov 2026", "03-Nov-26", "Nov 3, 2026",
// "3. November 2026", "2026-Nov-03"; the marks between them part only.
// False for any other form.
bool readMonthNameDate(const std::vector<Token> &t, DateCell &date) {
  std::vector<const Token *> parts;
  for (const Token &token : t)
    if (!isMarkToken(token, " .,-/"))
      parts.push_back(&token);
  const bool onlyParting =
      parts.size() == 3 && std::none_of(t.begin(), t.end(), [](const Token &x) {
        return x.kind == Token::Mark &&
               std::string_view(" .,-/").find(x.mark) == std::string_view::npos;
      });
  if (!onlyParting)
    return false;
  const auto monthAt = [&](std::size_t i) {
    return parts[i]->kind == Token::Word ? monthOfName(parts[i]->text) : 0;
  };
  const auto isYear = [&](std::size_t i) {
    return isNumberToken(*parts[i], 4, 4) || isNumberToken(*parts[i], 2, 2);
  };
  // Only a four-digit number counts as a leading year, so "26 Nov 03" falls to the next branch and
  // reads as 26 November 2003.
  if (monthAt(1) && isNumberToken(*parts[0], 4, 4) && isNumberToken(*parts[2], 1, 2)) {
    date.year = std::stoi(parts[0]->text), date.first = monthAt(1),
    date.second = std::stoi(parts[2]->text);
  } else if (monthAt(1) && isNumberToken(*parts[0], 1, 2) && isYear(2)) {
    date.year = yearOf(parts[2]->text), date.first = monthAt(1),
    date.second = std::stoi(parts[0]->text);
  } else if (monthAt(0) && isNumberToken(*parts[1], 1, 2) && isNumberToken(*parts[2], 4, 4)) {
    date.year = std::stoi(parts[2]->text), date.first = monthAt(0),
    date.second = std::stoi(parts[1]->text);
  } else {
    return false;
  }
  return true;
}

// What a cell of no date's form is. Numbers and marks alone, two or more
// numbers: a date written in a form no bank uses, or a wrong column, not
// words.
DateCell::Kind undatedKind(const std::vector<Token> &t) {
  // "14:33" holds two numbers and no word, so it is BadDate; "12345" and an empty cell are NoDate.
  const bool numbersOnly =
      std::none_of(t.begin(), t.end(), [](const Token &x) { return x.kind == Token::Word; });
  const auto numbers =
      std::count_if(t.begin(), t.end(), [](const Token &x) { return x.kind == Token::Number; });
  return numbersOnly && numbers >= 2 ? DateCell::BadDate : DateCell::NoDate;
}

} // namespace

DateCell readDateCell(std::string_view text, Charset charset) {
  std::vector<Token> t = tokensOf(trim(text), charset);
  dropTimeOfDay(t);
  DateCell date;
  date.kind = DateCell::Dated;
  // A reader that fails leaves `date` untouched, so the second starts clean. "31.02.2026" is still
  // Dated here; isoDate turns it down.
  if (!readNumberDate(t, date) && !readMonthNameDate(t, date))
    date.kind = undatedKind(t);
  return date;
}

std::string isoDate(const DateCell &date, bool dayFirst) {
  // "03/11/2026" gives 2026-11-03 day first and 2026-03-11 month first. Dotted dates swap whatever
  // the caller passes, and dates whose form tells the order never do.
  const bool swap = date.orderOpen && (dayFirst || date.dayFirstOnly);
  const int month = swap ? date.second : date.first;
  const int day = swap ? date.first : date.second;
  if (date.kind != DateCell::Dated || date.year < 1900 || date.year > 2199 || month < 1 ||
      month > 12 || day < 1 || day > daysIn(month, date.year))
    return "";
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, month, day);
  return text;
}

bool looksLikeDate(std::string_view text, Charset charset) {
  const DateCell date = readDateCell(text, charset);
  // "25/12/2026" fails month first but passes day first; "31/31/2026" fails both.
  return !isoDate(date, false).empty() || !isoDate(date, true).empty();
}

// Expects the form isoDate writes for a date; on its empty result substr would throw
// std::out_of_range.
int dayNumber(std::string_view iso) {
  const auto number = [&](std::size_t at, std::size_t length) {
    int value = 0;
    for (char c : iso.substr(at, length))
      value = value * 10 + (c - '0');
    return value;
  };
  const int month = number(5, 2), day = number(8, 2);
  // Years are counted from March, so January and February belong to the year before and a leap day
  // comes last. 2024-02-28 and 2024-03-01 thus come out 2 apart.
  const int year = number(0, 4) - (month <= 2);
  const int era = year / 400, ofEra = year - era * 400;
  // With March as month 0, (153 * m + 2) / 5 is the number of days before month m: 31 for April,
  // 61 for May.
  const int ofYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  return era * 146097 + ofEra * 365 + ofEra / 4 - ofEra / 100 + ofYear;
}

} // namespace pelkora::csv
