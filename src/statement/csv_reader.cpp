#include "statement/csv_reader.h"

#include "register/amount.h"
#include "statement/statement.h"
#include "text/utf8.h"

#include <csv.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <set>
#include <string_view>
#include <vector>

namespace pelkora {

namespace {

enum Role { Date, Description, Amount, Debit, Credit, Check, Balance, Type, kRoles };

// The role names of --columns, in role order.
constexpr std::array<std::string_view, kRoles> kRoleNames = {
    "date", "description", "amount", "debit", "credit", "check", "balance", "type"};

// Header wordings per role, as they read once lower-cased, with words
// written together parted ("CheckNumber" and "check_number" read "check
// number") and every run of other characters made one blank ("Check or
// Slip #" reads "check or slip"). Earlier wordings win, and a column serves
// one role only; descriptions come last so that their loosest wordings take
// only what is left.
struct Wordings {
  Role role;
  std::initializer_list<std::string_view> names;
};
const Wordings kWordings[] = {
    {Date,
     {"date",
      "posting date",
      "posted date",
      "post date",
      "transaction date",
      "trans date",
      "booking date",
      "value date",
      "journal date",
      "datum",
      "buchungstag",
      "buchungsdatum",
      "valuta",
      "valutadatum",
      "date operation",
      "date de l operation",
      "date valeur",
      "date de valeur",
      "fecha",
      "datetime",
      "date time",
      "created utc",
      "created"}},
    {Check,
     {"check number", "check no", "check num", "check", "checknum", "check or slip",
      "cheque number", "cheque no", "cheque", "chk no", "chk", "num"}},
    {Balance,
     {"balance", "running balance", "running bal", "available balance", "final balance",
      "closing balance", "saldo", "solde", "kontostand"}},
    {Debit,
     {"debit", "debits", "debit amount", "withdrawal", "withdrawals", "withdrawal amount",
      "money out", "paid out", "amount debit", "soll", "debet", "af", "debit eur"}},
    {Credit,
     {"credit", "credits", "credit amount", "deposit", "deposits", "deposit amount", "money in",
      "paid in", "amount credit", "haben", "bij", "credit eur"}},
    {Amount,
     {"amount", "transaction amount", "amt", "betrag", "umsatz", "bedrag", "montant", "importe",
      "value", "net amount", "net", "gross amount", "gross"}},
    {Type, {"type", "transaction type", "trans type", "trntype", "trn type", "debit credit"}},
    {Description,
     {"description",
      "payee",
      "name",
      "transaction description",
      "merchant",
      "merchant name",
      "partner name",
      "narrative",
      "memo",
      "details",
      "verwendungszweck",
      "buchungstext",
      "beschreibung",
      "omschrijving",
      "naam omschrijving",
      "libelle",
      "concepto",
      "text",
      "reference",
      "note",
      "notes",
      "remarque",
      "desc"}},
};

// Words in a heading that say its column holds check numbers or balances:
// such a column the wordings do not take would be passed over without a
// word, and with it what matches checks by number or gives the closing
// balance.
constexpr std::string_view kCheckWords[] = {"check", "cheque", "chk", "scheck"};
constexpr std::string_view kBalanceWords[] = {"balance", "saldo", "solde", "kontostand"};

// The letters U+00C0 to U+00FF without their accents, as a header is
// matched; empty for the two signs among them.
constexpr std::array<std::string_view, 64> kUnaccented = {
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i",  "i",
    "d", "n", "o", "o", "o", "o", "o",  "",  "o", "u", "u", "u", "u", "y", "th", "ss",
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i",  "i",
    "d", "n", "o", "o", "o", "o", "o",  "",  "o", "u", "u", "u", "u", "y", "th", "y"};

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
bool isLower(char c) {
  return c >= 'a' && c <= 'z';
}
bool isUpper(char c) {
  return c >= 'A' && c <= 'Z';
}

// Words written together parted by a blank: "CheckNumber" and "IDNumber"
// are "Check Number" and "ID Number".
std::string partedWords(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool startsWord = i > 0 && isUpper(c) &&
                            (isLower(text[i - 1]) ||
                             (isUpper(text[i - 1]) && i + 1 < text.size() && isLower(text[i + 1])));
    if (startsWord)
      out.push_back(' ');
    out.push_back(c);
  }
  return out;
}

// A text of the file in lower case, its accented letters of Latin-1 as
// their plain ones ("\u00E9" "e", "\u00DF" "ss"), every other character
// but a letter or digit of ASCII left as it is.
std::string plainLetters(std::string_view bytes, Charset charset) {
  const std::string text = cleanText(bytes, charset);
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      out.push_back(static_cast<char>(std::tolower(b)));
      continue;
    }
    const Utf8Char c = decodeUtf8(std::string_view(text).substr(i));
    if (c.kind == Utf8Char::Kind::Character && c.ch >= 0xC0 && c.ch <= 0xFF &&
        !kUnaccented[c.ch - 0xC0].empty())
      out += kUnaccented[c.ch - 0xC0];
    else
      out.append(text, i, c.length);
    i += c.length - 1;
  }
  return out;
}

// A heading (or a type) as the wordings are written: lower case, words
// written together parted, accents off, and every run of characters that
// are no letters or digits one blank.
std::string normalized(std::string_view header, Charset charset) {
  // A unit or currency in brackets says nothing of the role: "Amount (USD)".
  std::string_view cut = header;
  if (const auto bracket = cut.find('('); bracket != std::string_view::npos && bracket > 0)
    cut = cut.substr(0, bracket);
  const std::string text = plainLetters(partedWords(cut), charset);
  std::string out;
  for (char c : text) {
    if (std::isalnum(static_cast<unsigned char>(c)))
      out.push_back(c);
    else if (!out.empty() && out.back() != ' ')
      out.push_back(' ');
  }
  while (!out.empty() && out.back() == ' ')
    out.pop_back();
  return out;
}

// The words of a normalized text.
std::vector<std::string_view> wordsOf(std::string_view text) {
  std::vector<std::string_view> words;
  while (!text.empty()) {
    const auto blank = text.find(' ');
    words.push_back(text.substr(0, blank));
    text = blank == std::string_view::npos ? std::string_view() : text.substr(blank + 1);
  }
  return words;
}

template <std::size_t N> bool hasWord(std::string_view text, const std::string_view (&words)[N]) {
  for (std::string_view word : wordsOf(text))
    if (std::find(std::begin(words), std::end(words), word) != std::end(words))
      return true;
  return false;
}

std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos)
    return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

using Record = std::vector<std::string>;

struct Collector {
  std::vector<Record> records;
  Record current;
  bool tooMany = false;
};

void onField(void *field, std::size_t length, void *data) {
  auto &c = *static_cast<Collector *>(data);
  if (!c.tooMany)
    c.current.emplace_back(static_cast<const char *>(field), length);
}

void onRecord(int, void *data) {
  auto &c = *static_cast<Collector *>(data);
  if (c.records.size() >= kMaxStatementLines)
    c.tooMany = true;
  else
    c.records.push_back(std::move(c.current));
  c.current.clear();
}

int isBlankOnly(unsigned char c) {
  return c == ' ';
}

// The separator the first line uses most, outside quotes.
unsigned char guessDelimiter(std::string_view bytes) {
  std::size_t comma = 0, semicolon = 0, tab = 0;
  bool quoted = false;
  for (char c : bytes) {
    if (c == '"')
      quoted = !quoted;
    else if (!quoted && (c == '\n' || c == '\r') && comma + semicolon + tab > 0)
      break;
    else if (!quoted && c == ',')
      ++comma;
    else if (!quoted && c == ';')
      ++semicolon;
    else if (!quoted && c == '\t')
      ++tab;
  }
  if (tab >= semicolon && tab >= comma && tab > 0)
    return '\t';
  if (semicolon >= comma && semicolon > 0)
    return ';';
  return ',';
}

// The file as read: its rows, the charset of its texts, its separator.
struct CsvFile {
  std::vector<Record> records;
  Charset charset = Charset::Utf8;
  unsigned char delimiter = ',';
  bool byteOrderMark = false;
};

// A text of the file for a message, in quotes.
std::string quoted(const CsvFile &file, std::string_view text, std::size_t maxChars = 40) {
  return "\"" + messageText(text, file.charset, maxChars) + "\"";
}

// role -> column index; -1 when the file has none.
using Columns = std::array<int, kRoles>;

struct Choice {
  Role role;
  std::string column; // a header name, or digits for a column number
};

bool isNumber(std::string_view text) {
  return !text.empty() && text.size() < 4 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The --columns text for a message, its control characters shown.
std::string shownChoice(std::string_view text) {
  return "\"" + messageText(text, charsetOf(text), 40) + "\"";
}

std::optional<std::string> parseChoices(std::string_view text, std::vector<Choice> &choices) {
  while (!text.empty()) {
    const auto comma = text.find(',');
    const std::string_view item = trim(text.substr(0, comma));
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    if (item.empty())
      continue;
    const auto equals = item.find('=');
    if (equals == std::string_view::npos)
      return "--columns wants role=column pairs, such as amount=Value, not " + shownChoice(item);
    const std::string role = normalized(item.substr(0, equals), charsetOf(item));
    const auto at = std::find(kRoleNames.begin(), kRoleNames.end(), role);
    if (at == kRoleNames.end())
      return "--columns knows the roles date, description, amount, debit, credit, check, "
             "balance and type, not \"" +
             role + "\"";
    const Role chosen = static_cast<Role>(at - kRoleNames.begin());
    const std::string column(trim(item.substr(equals + 1)));
    if (column.empty())
      return "--columns: " + role + "= names no column";
    for (const Choice &earlier : choices) {
      if (earlier.role == chosen)
        return "--columns names the " + role + " column twice";
      const bool same = isNumber(column) || isNumber(earlier.column)
                            ? column == earlier.column
                            : normalized(column, charsetOf(column)) ==
                                  normalized(earlier.column, charsetOf(earlier.column));
      if (same)
        return "--columns gives the column " + shownChoice(column) + " two roles, " +
               std::string(kRoleNames[earlier.role]) + " and " + role;
    }
    choices.push_back({chosen, column});
  }
  return std::nullopt;
}

// The columns a header row gives, the chosen ones first. False when a
// chosen name is not in this row.
bool mapColumns(const Record &header, Charset charset, const std::vector<Choice> &choices,
                Columns &columns) {
  columns.fill(-1);
  std::vector<bool> taken(header.size(), false);
  std::vector<std::string> names;
  for (const std::string &cell : header)
    names.push_back(normalized(cell, charset));
  for (const Choice &choice : choices) {
    int index = -1;
    if (isNumber(choice.column)) {
      index = std::stoi(choice.column) - 1;
      if (index < 0)
        return false;
    } else {
      const std::string wanted = normalized(choice.column, charsetOf(choice.column));
      for (std::size_t i = 0; i < names.size() && index < 0; ++i)
        if (names[i] == wanted)
          index = static_cast<int>(i);
      if (index < 0)
        return false;
    }
    columns[choice.role] = index;
    if (static_cast<std::size_t>(index) < taken.size())
      taken[static_cast<std::size_t>(index)] = true;
  }
  for (const Wordings &w : kWordings) {
    if (columns[w.role] >= 0)
      continue;
    for (std::string_view name : w.names) {
      for (std::size_t i = 0; i < names.size() && columns[w.role] < 0; ++i)
        if (!taken[i] && names[i] == name) {
          columns[w.role] = static_cast<int>(i);
          taken[i] = true;
        }
      if (columns[w.role] >= 0)
        break;
    }
  }
  return true;
}

bool complete(const Columns &c) {
  return c[Date] >= 0 && (c[Amount] >= 0 || c[Debit] >= 0 || c[Credit] >= 0);
}

std::string_view cell(const Record &record, int column) {
  if (column < 0 || static_cast<std::size_t>(column) >= record.size())
    return {};
  return trim(record[static_cast<std::size_t>(column)]);
}

LineType typeOf(std::string_view text) {
  std::string upper;
  for (char c : text)
    upper.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  const auto has = [&](std::string_view word) { return upper.find(word) != std::string::npos; };
  if (has("SRVCHG") || has("SERVICE CHARGE") || has("SERVICE_CHARGE"))
    return LineType::ServiceCharge;
  if (has("FEE"))
    return LineType::Fee;
  if (has("CHECK") || has("CHEQUE"))
    return LineType::Check;
  if (has("ATM"))
    return LineType::Atm;
  if (has("DEP"))
    return LineType::Deposit;
  return LineType::Other;
}

// Which way money goes by a type column's words, for amounts written
// without a sign: +1 in, -1 out, 0 where the words do not say.
struct Direction {
  std::string_view word;
  int way;
};
constexpr Direction kDirections[] = {
    {"debit", -1},    {"dr", -1},        {"withdrawal", -1}, {"withdrawals", -1}, {"debito", -1},
    {"soll", -1},     {"money out", -1}, {"paid out", -1},   {"lastschrift", -1}, {"retrait", -1},
    {"cargo", -1},    {"credit", 1},     {"cr", 1},          {"deposit", 1},      {"deposits", 1},
    {"credito", 1},   {"haben", 1},      {"money in", 1},    {"paid in", 1},      {"gutschrift", 1},
    {"versement", 1}, {"depot", 1},      {"abono", 1},
};

int directionOf(std::string_view type, Charset charset) {
  const std::string words = normalized(type, charset);
  for (const Direction &d : kDirections) {
    // The word alone, or last, as in "ACH DEBIT" or "POS_CREDIT".
    if (words == d.word || (words.ends_with(d.word) && words.size() > d.word.size() &&
                            words[words.size() - d.word.size() - 1] == ' ' && d.word.size() > 2))
      return d.way;
  }
  return 0;
}

// --- Dates ----------------------------------------------------------------

// A month by the first letters of its name, in English, German, French,
// Spanish and Dutch; the longer beginnings first where two share one.
struct MonthName {
  std::string_view start;
  int month;
};
constexpr MonthName kMonthNames[] = {
    {"janv", 1}, {"jan", 1},  {"ene", 1},  {"feb", 2},  {"fevr", 2}, {"fev", 2},
    {"mar", 3},  {"mrz", 3},  {"mrt", 3},  {"apr", 4},  {"avr", 4},  {"abr", 4},
    {"may", 5},  {"mai", 5},  {"mei", 5},  {"juin", 6}, {"jun", 6},  {"juil", 7},
    {"jul", 7},  {"aug", 8},  {"aou", 8},  {"ago", 8},  {"sep", 9},  {"oct", 10},
    {"okt", 10}, {"nov", 11}, {"dec", 12}, {"dez", 12}, {"dic", 12}};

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
  char mark = 0;
};

std::vector<Token> tokensOf(std::string_view text, Charset charset) {
  const std::string plain = plainLetters(text, charset);
  std::vector<Token> tokens;
  for (std::size_t i = 0; i < plain.size();) {
    const char c = plain[i];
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

// A date cell as read: a date, no date at all (words, a blank), or what
// has a date's form but is none ("31.02.2026", "11/13/2026" month first).
struct DateCell {
  enum Kind { NoDate, Dated, BadDate } kind = NoDate;
  int year = 0;
  // The two numbers before the year of a date that may be day first or
  // month first ("03/11/2026"), or the month and the day where the form
  // tells them.
  int first = 0, second = 0;
  bool orderOpen = false;
  bool dayFirstOnly = false; // dotted dates are day first
};

int yearOf(const std::string &digits) {
  const int year = std::stoi(digits);
  return digits.size() == 2 ? 2000 + year : year;
}

DateCell readDateCell(std::string_view text, Charset charset) {
  std::vector<Token> t = tokensOf(trim(text), charset);
  // A time of day after the date, after a blank or an ISO "T".
  for (std::size_t k = 0; k < t.size(); ++k) {
    if (!isMarkToken(t[k], ":"))
      continue;
    if (k >= 2 &&
        (isMarkToken(t[k - 2], " ") || (t[k - 2].kind == Token::Word && t[k - 2].text == "t")) &&
        isTimeOfDay(t, k - 1))
      t.resize(k - 2);
    break;
  }
  DateCell date;
  date.kind = DateCell::Dated;
  const std::size_t n = t.size();
  const auto sameMarks = [&](std::string_view marks) {
    return isMarkToken(t[1], marks) && t[3].kind == Token::Mark && t[3].mark == t[1].mark;
  };
  if (n == 1 && isNumberToken(t[0], 8, 8)) { // 20261102
    const int value = std::stoi(t[0].text);
    date.year = value / 10000, date.first = value / 100 % 100, date.second = value % 100;
  } else if (n == 5 && sameMarks("-/.") && isNumberToken(t[0], 4, 4) && isNumberToken(t[2], 1, 2) &&
             isNumberToken(t[4], 1, 2)) { // 2026-11-02
    date.year = std::stoi(t[0].text), date.first = std::stoi(t[2].text),
    date.second = std::stoi(t[4].text);
  } else if (n == 5 && sameMarks("-/.") && isNumberToken(t[0], 1, 2) && isNumberToken(t[2], 1, 2) &&
             (isNumberToken(t[4], 2, 2) || isNumberToken(t[4], 4, 4))) {
    date.year = yearOf(t[4].text), date.first = std::stoi(t[0].text),
    date.second = std::stoi(t[2].text);
    date.orderOpen = true;
    date.dayFirstOnly = t[1].mark == '.';
  } else {
    // A month by its name: "3 Nov 2026", "03-Nov-26", "Nov 3, 2026",
    // "3. November 2026", "2026-Nov-03"; the marks between them part only.
    std::vector<const Token *> parts;
    for (const Token &token : t)
      if (!isMarkToken(token, " .,-/"))
        parts.push_back(&token);
    const bool onlyParting =
        parts.size() == 3 && std::none_of(t.begin(), t.end(), [](const Token &x) {
          return x.kind == Token::Mark &&
                 std::string_view(" .,-/").find(x.mark) == std::string_view::npos;
        });
    const auto monthAt = [&](std::size_t i) {
      return parts[i]->kind == Token::Word ? monthOfName(parts[i]->text) : 0;
    };
    const auto isYear = [&](std::size_t i) {
      return isNumberToken(*parts[i], 4, 4) || isNumberToken(*parts[i], 2, 2);
    };
    if (onlyParting && monthAt(1) && isNumberToken(*parts[0], 4, 4) &&
        isNumberToken(*parts[2], 1, 2)) {
      date.year = std::stoi(parts[0]->text), date.first = monthAt(1),
      date.second = std::stoi(parts[2]->text);
    } else if (onlyParting && monthAt(1) && isNumberToken(*parts[0], 1, 2) && isYear(2)) {
      date.year = yearOf(parts[2]->text), date.first = monthAt(1),
      date.second = std::stoi(parts[0]->text);
    } else if (onlyParting && monthAt(0) && isNumberToken(*parts[1], 1, 2) &&
               isNumberToken(*parts[2], 4, 4)) {
      date.year = std::stoi(parts[2]->text), date.first = monthAt(0),
      date.second = std::stoi(parts[1]->text);
    } else {
      // Numbers and marks alone, two or more numbers: a date written in a
      // form no bank uses, or a wrong column, not words.
      const bool numbersOnly =
          std::none_of(t.begin(), t.end(), [](const Token &x) { return x.kind == Token::Word; });
      const auto numbers =
          std::count_if(t.begin(), t.end(), [](const Token &x) { return x.kind == Token::Number; });
      date.kind = numbersOnly && numbers >= 2 ? DateCell::BadDate : DateCell::NoDate;
    }
  }
  return date;
}

int daysIn(int month, int year) {
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// YYYY-MM-DD of a date cell read, in the file's order of day and month;
// empty where that is no date.
std::string isoDate(const DateCell &date, bool dayFirst) {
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

// --- Reading the rows -------------------------------------------------------

void ignoreField(void *, std::size_t, void *) {}
void ignoreRecord(int, void *) {}

// Whether a quoted field runs on to the end of the file: it would have
// taken every row after its quote into one field, and those rows would be
// lost without a word. Only an odd number of quotes can leave one open; the
// reader tells in its strict mode, whose other refusals are not ours (the
// reading above takes a stray quote inside a field as part of it).
bool quoteNeverCloses(std::string_view bytes, unsigned char delimiter) {
  if (std::count(bytes.begin(), bytes.end(), '"') % 2 == 0)
    return false;
  csv_parser strict;
  if (csv_init(&strict, CSV_STRICT | CSV_STRICT_FINI) != 0)
    return false;
  csv_set_delim(&strict, delimiter);
  csv_set_space_func(&strict, isBlankOnly);
  const bool whole = csv_parse(&strict, bytes.data(), bytes.size(), ignoreField, ignoreRecord,
                               nullptr) == bytes.size();
  const bool open = whole && csv_fini(&strict, ignoreField, ignoreRecord, nullptr) != 0;
  csv_free(&strict);
  return open;
}

// The file's rows as libcsv parts them, after any byte order mark; the
// reason in words when they cannot all be had.
std::optional<std::string> readRecords(std::string_view bytes, CsvFile &file) {
  file.byteOrderMark = bytes.substr(0, 3) == "\xEF\xBB\xBF";
  if (file.byteOrderMark)
    bytes.remove_prefix(3);
  Collector collected;
  csv_parser parser;
  if (csv_init(&parser, 0) != 0)
    return "cannot start the CSV reader";
  file.delimiter = guessDelimiter(bytes);
  csv_set_delim(&parser, file.delimiter);
  // Only blanks are trimmed from unquoted fields: a tab may be the separator.
  csv_set_space_func(&parser, isBlankOnly);
  // In pieces, so that a file past the limit of lines is refused once the
  // limit is reached, not after the rest of its megabytes.
  constexpr std::size_t kPiece = 64 * 1024;
  bool failed = false;
  for (std::size_t at = 0; at < bytes.size() && !failed && !collected.tooMany; at += kPiece) {
    const std::size_t length = std::min(kPiece, bytes.size() - at);
    failed = csv_parse(&parser, bytes.data() + at, length, onField, onRecord, &collected) != length;
  }
  if (!failed && !collected.tooMany)
    csv_fini(&parser, onField, onRecord, &collected);
  csv_free(&parser);
  if (failed)
    return "the CSV reader could not read it (out of memory)";
  if (collected.tooMany)
    return "it has more than " + std::to_string(kMaxStatementLines) + " lines";
  if (quoteNeverCloses(bytes, file.delimiter))
    return "a quoted field never closes (a quote too many, or the file is cut short)";
  file.charset = charsetOf(bytes);
  file.records = std::move(collected.records);
  return std::nullopt;
}

std::string rowName(std::size_t index) {
  return "row " + std::to_string(index + 1);
}

// A row as the file has it, for a message: its fields between separators.
std::string rowText(const CsvFile &file, const Record &record) {
  std::string text;
  for (const std::string &field : record) {
    if (&field != &record.front())
      text.push_back(static_cast<char>(file.delimiter == '\t' ? ' ' : file.delimiter));
    text += trim(field);
  }
  return quoted(file, text, 60);
}

std::string columnList(const CsvFile &file, const Record &header) {
  std::string list;
  for (const std::string &name : header) {
    if (!list.empty())
      list += ", ";
    list += quoted(file, name);
  }
  return list.empty() ? "none" : list;
}

// The widest of the first `count` rows, the first of those as wide; none
// for no rows.
const Record *widestRow(const std::vector<Record> &records, std::size_t count) {
  const Record *widest = nullptr;
  for (std::size_t i = 0; i < count; ++i)
    if (!widest || records[i].size() > widest->size())
      widest = &records[i];
  return widest;
}

// A column number --columns chose that no row reaches, in words: it would
// be passed over without a word, the role taken from the header's wordings
// or left out.
std::optional<std::string> unreachableColumn(const CsvFile &file,
                                             const std::vector<Choice> &choices) {
  const Record *widest = widestRow(file.records, file.records.size());
  for (const Choice &choice : choices)
    if (widest && isNumber(choice.column) &&
        (std::stoul(choice.column) == 0 || std::stoul(choice.column) > widest->size()))
      return "column " + choice.column + ", named by --columns, is not among its " +
             std::to_string(widest->size()) + " columns " + columnList(file, *widest);
  return std::nullopt;
}

// The first header name --columns chose that this row does not have.
const Choice *absentChoice(const CsvFile &file, const Record &header,
                           const std::vector<Choice> &choices) {
  for (const Choice &choice : choices) {
    if (isNumber(choice.column))
      continue;
    const std::string wanted = normalized(choice.column, charsetOf(choice.column));
    if (std::none_of(header.begin(), header.end(), [&](const std::string &name) {
          return normalized(name, file.charset) == wanted;
        }))
      return &choice;
  }
  return nullptr;
}

// What a header row lacks, in words.
std::string missingRoles(const Columns &c) {
  std::string missing;
  if (c[Date] < 0)
    missing = "no date column";
  if (c[Amount] < 0 && c[Debit] < 0 && c[Credit] < 0)
    missing += std::string(missing.empty() ? "" : " and ") + "no amount column";
  return missing;
}

// Where the lines are: the column of each role, the first row of data and
// the header row, where the file has one.
struct Layout {
  Columns columns{};
  std::size_t first = 0;
  std::optional<std::size_t> header;
};

std::optional<std::string> readLayoutRows(const CsvFile &file, const Layout &layout,
                                          std::optional<std::int64_t> closing, Statement &out,
                                          bool *balancesChain = nullptr);

// The --columns that read the file, found from what its first rows hold: the
// column of dates, the first column of amounts (a second whose figures
// follow it as running balances is the balance), the first of texts. Empty
// where no such choice reads the file.
std::string columnsThatRead(const CsvFile &file, std::size_t headerIndex) {
  const std::size_t end = std::min(file.records.size(), headerIndex + 1 + 40);
  const std::size_t width = file.records[headerIndex].size();
  std::vector<int> dates(width), amounts(width), texts(width), filled(width);
  for (std::size_t r = headerIndex + 1; r < end; ++r)
    for (std::size_t c = 0; c < width; ++c) {
      const std::string_view text = cell(file.records[r], static_cast<int>(c));
      if (text.empty())
        continue;
      ++filled[c];
      if (!isoDate(readDateCell(text, file.charset), false).empty() ||
          !isoDate(readDateCell(text, file.charset), true).empty())
        ++dates[c];
      else if (readWrittenAmount(text))
        ++amounts[c];
      else
        ++texts[c];
    }
  std::vector<std::string> tries;
  int date = -1, description = -1;
  std::vector<int> figures;
  for (std::size_t c = 0; c < width; ++c) {
    if (filled[c] == 0)
      continue;
    if (date < 0 && dates[c] * 2 > filled[c])
      date = static_cast<int>(c);
    else if (amounts[c] == filled[c])
      figures.push_back(static_cast<int>(c));
    else if (description < 0 && texts[c] * 2 > filled[c])
      description = static_cast<int>(c);
  }
  if (date < 0 || figures.empty())
    return "";
  std::string base = "date=" + std::to_string(date + 1);
  if (description >= 0)
    base += ",description=" + std::to_string(description + 1);
  // The likeliest first: amount and balance, one amount, debit and credit.
  for (std::size_t i = 0; i + 1 < figures.size(); ++i)
    tries.push_back(base + ",amount=" + std::to_string(figures[i] + 1) +
                    ",balance=" + std::to_string(figures[i + 1] + 1));
  for (int figure : figures)
    tries.push_back(base + ",amount=" + std::to_string(figure + 1));
  for (std::size_t i = 0; i + 1 < figures.size(); ++i)
    tries.push_back(base + ",debit=" + std::to_string(figures[i] + 1) +
                    ",credit=" + std::to_string(figures[i + 1] + 1));
  for (const std::string &choice : tries) {
    std::vector<Choice> choices;
    parseChoices(choice, choices);
    Layout layout;
    mapColumns({}, file.charset, choices, layout.columns);
    layout.first = headerIndex + 1;
    Statement st;
    bool chain = false;
    // A balance the amounts do not follow was a guess too many.
    if (!readLayoutRows(file, layout, std::nullopt, st, &chain) &&
        (choice.find("balance=") == std::string::npos || chain))
      return choice;
  }
  return "";
}

// Why no row will do as the header, in words, shown on the widest row
// looked at, with the --columns that would read the file where one does.
std::string headerRefusal(const CsvFile &file, std::size_t searched,
                          const std::vector<Choice> &choices) {
  const Record &widest = *widestRow(file.records, searched);
  if (const Choice *absent = absentChoice(file, widest, choices))
    return shownChoice(absent->column) + ", named by --columns, is not among the columns " +
           columnList(file, widest);
  Columns named;
  mapColumns(widest, file.charset, {}, named);
  const std::string missing = missingRoles(named);
  std::string refusal = "it has " +
                        (missing.empty() ? std::string("no header row it can use") : missing) +
                        " among the columns " + columnList(file, widest);
  const auto index = static_cast<std::size_t>(&widest - file.records.data());
  const std::string choice = choices.empty() ? columnsThatRead(file, index) : "";
  if (!choice.empty())
    return refusal + "; --columns " + choice +
           " would read it (see what it gives with --read-statement)";
  return refusal + " (name them with --columns, for example --columns date=1,amount=3)";
}

// A column the header names that would be passed over although its heading
// says it holds check numbers or balances, in words.
std::optional<std::string> droppedColumn(const CsvFile &file, const Record &header,
                                         const Columns &columns) {
  for (std::size_t i = 0; i < header.size(); ++i) {
    if (std::find(columns.begin(), columns.end(), static_cast<int>(i)) != columns.end())
      continue;
    const std::string words = normalized(header[i], file.charset);
    const char *role = columns[Check] < 0 && hasWord(words, kCheckWords)       ? "check"
                       : columns[Balance] < 0 && hasWord(words, kBalanceWords) ? "balance"
                                                                               : nullptr;
    if (role)
      return "its column " + std::to_string(i + 1) + " " + quoted(file, header[i]) +
             " looks like " + (role[0] == 'c' ? "check numbers" : "running balances") +
             " but its heading is not one Pelkora knows; name it with --columns " + role + "=" +
             std::to_string(i + 1);
  }
  return std::nullopt;
}

// The header row: the first of the first few rows whose names give a date
// and an amount. Where only column numbers were chosen a file may have no
// header at all: the data then starts at the first row with an amount.
std::optional<std::string> findHeader(const CsvFile &file, const std::vector<Choice> &choices,
                                      Layout &layout) {
  if (auto error = unreachableColumn(file, choices))
    return error;
  const std::size_t searched = std::min<std::size_t>(file.records.size(), 30);
  for (std::size_t i = 0; i < searched; ++i) {
    Columns c;
    if (!mapColumns(file.records[i], file.charset, choices, c) || !complete(c))
      continue;
    const int amountColumn = c[Amount] >= 0 ? c[Amount] : c[Debit] >= 0 ? c[Debit] : c[Credit];
    if (readWrittenAmount(cell(file.records[i], amountColumn))) {
      layout = {c, i, std::nullopt};
      return std::nullopt;
    }
    if (auto dropped = droppedColumn(file, file.records[i], c))
      return dropped;
    layout = {c, i + 1, i};
    return std::nullopt;
  }
  if (file.records.empty())
    return "it holds no lines";
  return headerRefusal(file, searched, choices);
}

// --- The rows ---------------------------------------------------------------

// What the rows after the header are.
enum class RowKind { Skipped, Transaction, Words };

struct Row {
  std::size_t index;
  RowKind kind;
  DateCell date;
};

// The amount cells of a row, by role: amount, debit, credit, balance.
constexpr Role kFigureRoles[] = {Amount, Debit, Credit, Balance};

// The decimal separator of the file's amounts, where they show one; a
// refusal where some show a point and others a comma. Where no amount
// shows one but every "1,234" of them is written alike (and there is more
// than one), their separator groups thousands.
std::optional<std::string> decimalOfFile(const CsvFile &file, const std::vector<Row> &rows,
                                         const Columns &columns, char &decimal) {
  struct Seen {
    std::size_t row;
    std::string text;
  };
  std::optional<Seen> point, comma;
  std::set<char> eitherWay;
  std::size_t eitherCount = 0;
  for (const Row &row : rows) {
    if (row.kind == RowKind::Skipped)
      continue;
    for (Role role : kFigureRoles) {
      const std::string_view text = cell(file.records[row.index], columns[role]);
      const auto amount = text.empty() ? std::nullopt : readWrittenAmount(text);
      if (!amount)
        continue;
      char shows = amount->decimal;
      if (shows == 0 && (amount->grouping == '.' || amount->grouping == ','))
        shows = amount->grouping == '.' ? ',' : '.';
      if (shows == '.' && !point)
        point = Seen{row.index, std::string(text)};
      if (shows == ',' && !comma)
        comma = Seen{row.index, std::string(text)};
      if (amount->eitherWay)
        eitherWay.insert(amount->eitherWay), ++eitherCount;
    }
  }
  if (point && comma)
    return "it writes amounts with a decimal point (" + rowName(point->row) + ": " +
           quoted(file, point->text) + ") and with a decimal comma (" + rowName(comma->row) + ": " +
           quoted(file, comma->text) + ")";
  decimal = point ? '.' : comma ? ',' : 0;
  if (decimal == 0 && eitherWay.size() == 1 && eitherCount > 1)
    decimal = *eitherWay.begin() == '.' ? ',' : '.';
  return std::nullopt;
}

// The cents of an amount cell, in `value` (nothing for an empty cell or a
// column the file lacks); the reason in words for one it cannot read.
std::optional<std::string> readFigure(const CsvFile &file, const Record &record, int column,
                                      std::size_t index, char decimal, std::string_view what,
                                      std::optional<std::int64_t> &value) {
  const std::string_view text = cell(record, column);
  value.reset();
  if (text.empty())
    return std::nullopt;
  const auto amount = readWrittenAmount(text);
  if (amount)
    value = amountCents(*amount, decimal);
  if (value)
    return std::nullopt;
  const std::string start = rowName(index) + ": ";
  if (amount && amount->eitherWay && decimal == 0)
    return start + "cannot tell whether the " + std::string(what) + " " + quoted(file, text) +
           " has three decimals or a thousands separator: no other amount of the file shows "
           "its decimal separator";
  if (amount && amount->decimals.size() == 3 &&
      (amount->eitherWay == 0 || amount->eitherWay == decimal))
    return start + "the " + std::string(what) + " " + quoted(file, text) +
           " has three decimals, more than cents can hold";
  return start + "cannot read the " + std::string(what) + " " + quoted(file, text);
}

// A row's amount, from its amount column or else its debit and credit
// ones; nothing in `cents` for a row that gives none.
std::optional<std::string> readRowAmount(const CsvFile &file, const Record &record,
                                         const Columns &map, std::size_t index, char decimal,
                                         std::optional<std::int64_t> &cents) {
  if (auto error = readFigure(file, record, map[Amount], index, decimal, "amount", cents);
      error || cents)
    return error;
  std::optional<std::int64_t> debit, credit;
  if (auto error = readFigure(file, record, map[Debit], index, decimal, "amount", debit))
    return error;
  if (auto error = readFigure(file, record, map[Credit], index, decimal, "amount", credit))
    return error;
  // Banks write debits as plain or as negative numbers: money out is money
  // out either way.
  if (debit || credit)
    cents = std::abs(credit.value_or(0)) - std::abs(debit.value_or(0));
  return std::nullopt;
}

// A line with its running balance, where its row gives one.
struct Balanced {
  std::string date;
  std::int64_t cents, balance;
  std::size_t row;
};

// What the rows give: the lines, their running balances, the rows that
// give a balance in words ("Kontostand", "Closing balance") and those
// passed over.
struct ReadLines {
  std::vector<StatementLine> lines;
  std::vector<Balanced> balances; // in file order
  bool everyLineHasBalance = true;
  struct Stated {
    std::int64_t balance;
    std::size_t row;
  };
  std::optional<Stated> statedClosing;
};

// Whether the amount column is written without signs and a type column
// says which way each line goes.
bool signFromType(const CsvFile &file, const std::vector<Row> &rows, const Columns &map) {
  if (map[Amount] < 0 || map[Type] < 0)
    return false;
  bool directions = false;
  for (const Row &row : rows) {
    if (row.kind != RowKind::Transaction)
      continue;
    const Record &record = file.records[row.index];
    const auto amount = readWrittenAmount(cell(record, map[Amount]));
    if (amount && amount->negative)
      return false;
    directions = directions || directionOf(cell(record, map[Type]), file.charset) != 0;
  }
  return directions;
}

// The way an unsigned amount goes by its type: its words, else what the
// type says the line is; the reason in words where it says neither.
std::optional<std::string> applyDirection(const CsvFile &file, const Record &record,
                                          const Columns &map, std::size_t index,
                                          StatementLine &line) {
  const std::string_view type = cell(record, map[Type]);
  int way = directionOf(type, file.charset);
  if (way == 0 && line.type != LineType::Other)
    way = line.type == LineType::Deposit ? 1 : -1;
  if (way == 0 && line.cents != 0)
    return rowName(index) + ": the amount " + quoted(file, cell(record, map[Amount])) +
           " has no sign and its type " + quoted(file, type) + " says neither debit nor credit";
  line.cents = way < 0 ? -std::abs(line.cents) : std::abs(line.cents);
  return std::nullopt;
}

// One transaction row into `read`. A row without an amount (a blank
// transfer, an opening balance in the amount's place) is no line.
std::optional<std::string> readTransaction(const CsvFile &file, const Row &row, const Columns &map,
                                           bool dayFirst, char decimal, bool typeSigns,
                                           ReadLines &read) {
  const Record &record = file.records[row.index];
  std::optional<std::int64_t> cents;
  if (auto error = readRowAmount(file, record, map, row.index, decimal, cents); error || !cents)
    return error;
  StatementLine line;
  line.cents = *cents;
  line.date = isoDate(row.date, dayFirst);
  line.description = cleanText(cell(record, map[Description]), file.charset, 200);
  line.checkNumber = checkDigits(cell(record, map[Check]));
  line.type = typeOf(cell(record, map[Type]));
  if (typeSigns && !cell(record, map[Amount]).empty())
    if (auto error = applyDirection(file, record, map, row.index, line))
      return error;
  if (line.type == LineType::Other && !line.checkNumber.empty() && line.cents < 0)
    line.type = LineType::Check;

  std::optional<std::int64_t> balance;
  if (auto error = readFigure(file, record, map[Balance], row.index, decimal, "balance", balance))
    return error;
  if (balance)
    read.balances.push_back({line.date, line.cents, *balance, row.index});
  else
    read.everyLineHasBalance = false;
  read.lines.push_back(std::move(line));
  return std::nullopt;
}

// Words that say a row states a balance, and whether the one it states is
// the opening or the closing one.
constexpr std::string_view kStatedBalanceWords[] = {
    "balance", "saldo", "solde", "kontostand", "endsaldo", "anfangssaldo", "schlusssaldo"};
constexpr std::string_view kOpeningWords[] = {
    "opening", "beginning", "previous", "starting", "start", "alter", "anfangssaldo",
    "ancien",  "initial",   "vortrag",  "brought",  "old",   "prior"};
constexpr std::string_view kClosingWords[] = {"closing",      "ending", "end",     "new",
                                              "neuer",        "final",  "nouveau", "endsaldo",
                                              "schlusssaldo", "carried"};

// A row with no date of its own is no transaction. Where its words say it
// states the closing balance (they name a balance, and say it is the
// closing one or come after every transaction without saying it is the
// opening one), its figure is that balance; any other row with a figure is
// passed over, in words.
void readWordsRow(const CsvFile &file, const Row &row, const Columns &map, char decimal,
                  bool afterEveryTransaction, ReadLines &read, Statement &out) {
  const Record &record = file.records[row.index];
  std::optional<std::int64_t> figure;
  for (Role role : {Balance, Amount, Credit, Debit}) {
    const auto amount = readWrittenAmount(cell(record, map[role]));
    if (amount && (figure = amountCents(*amount, decimal)))
      break;
  }
  if (!figure)
    return;
  std::string words;
  for (const std::string &field : record)
    words += normalized(field, file.charset) + " ";
  const bool stated = hasWord(words, kStatedBalanceWords);
  const bool opening = hasWord(words, kOpeningWords);
  const bool closing = hasWord(words, kClosingWords) || (afterEveryTransaction && !opening);
  if (stated && closing && !opening) {
    read.statedClosing = ReadLines::Stated{*figure, row.index};
    return;
  }
  out.passedOver.push_back(rowName(row.index) + " " + rowText(file, record) +
                           (stated ? ", an opening balance" : ", no date of its own"));
}

// Whether every running balance is the one before it plus its own line's
// amount, the lines taken in file order (forward) or against it.
bool balancesFollow(const std::vector<Balanced> &balances, bool forward) {
  for (std::size_t i = 1; i < balances.size(); ++i) {
    const Balanced &earlier = forward ? balances[i - 1] : balances[i];
    const Balanced &later = forward ? balances[i] : balances[i - 1];
    if (earlier.balance + later.cents != later.balance)
      return false;
  }
  return true;
}

// The running balance the statement ends with: that of its latest date,
// and among the lines of that date the one no other follows (a balance
// that is another's plus its amount follows it). Where that leaves more
// than one, the order of the file decides: oldest first, its last; newest
// first, its first.
const Balanced *lastRunningBalance(const ReadLines &read) {
  const std::vector<Balanced> &b = read.balances;
  if (b.empty())
    return nullptr;
  std::string latest;
  for (const Balanced &x : b)
    latest = std::max(latest, x.date);
  std::vector<const Balanced *> day;
  for (const Balanced &x : b)
    if (x.date == latest)
      day.push_back(&x);
  std::vector<const Balanced *> ends;
  for (const Balanced *x : day)
    if (std::none_of(day.begin(), day.end(), [&](const Balanced *y) {
          return y != x && x->balance + y->cents == y->balance;
        }))
      ends.push_back(x);
  if (ends.size() == 1 || (!ends.empty() && std::all_of(ends.begin(), ends.end(), [&](auto *e) {
        return e->balance == ends.front()->balance;
      })))
    return ends.front();
  bool oldestFirst = read.lines.front().date <= read.lines.back().date;
  if (read.lines.front().date == read.lines.back().date && read.everyLineHasBalance &&
      balancesFollow(b, true) != balancesFollow(b, false))
    oldestFirst = balancesFollow(b, true);
  return oldestFirst ? day.back() : day.front();
}

std::optional<std::string> closingBalance(const ReadLines &read, const CsvFile &file,
                                          Statement &out) {
  const Balanced *running = lastRunningBalance(read);
  if (read.statedClosing) {
    const ReadLines::Stated &stated = *read.statedClosing;
    if (running && running->balance != stated.balance)
      return rowName(stated.row) + " " + rowText(file, file.records[stated.row]) +
             " gives the closing balance " + plainAmount(stated.balance) +
             ", but the running balance of " + rowName(running->row) + " is " +
             plainAmount(running->balance) + "; give the right one with --closing";
    out.closingBalance = stated.balance;
    out.closingFrom = rowName(stated.row) + " " + rowText(file, file.records[stated.row]);
  } else if (running) {
    out.closingBalance = running->balance;
    out.closingFrom = "the running balance of " + rowName(running->row);
  }
  if (out.closingBalance && std::abs(*out.closingBalance) > kMaxBalanceCents)
    return "its closing balance " + plainAmount(*out.closingBalance) + " (" + out.closingFrom +
           ") is more than a balance can be here (" + plainAmount(kMaxBalanceCents) +
           " either way)";
  return std::nullopt;
}

// What each row after the header is: a transaction where it has a date of
// its own, words where it has none, skipped where it is blank or the header
// again (a page break written into the file).
std::optional<std::string> classifyRows(const CsvFile &file, const Layout &layout,
                                        std::vector<Row> &rows, bool &dayFirst) {
  std::vector<std::string> header;
  if (layout.header)
    for (const std::string &field : file.records[*layout.header])
      header.push_back(normalized(field, file.charset));
  bool monthFirst = false;
  dayFirst = false;
  for (std::size_t i = layout.first; i < file.records.size(); ++i) {
    const Record &record = file.records[i];
    Row row{i, RowKind::Skipped, {}};
    const bool blank = std::all_of(record.begin(), record.end(),
                                   [](const std::string &f) { return trim(f).empty(); });
    // Only a row without a date can be the header again.
    if (!blank)
      row.date = readDateCell(cell(record, layout.columns[Date]), file.charset);
    const auto isHeader = [&] {
      std::vector<std::string> names;
      for (const std::string &field : record)
        names.push_back(normalized(field, file.charset));
      return names == header;
    };
    if (!blank && (row.date.kind == DateCell::Dated || !isHeader())) {
      row.kind = row.date.kind == DateCell::NoDate ? RowKind::Words : RowKind::Transaction;
      if (row.date.orderOpen && !row.date.dayFirstOnly) {
        dayFirst = dayFirst || row.date.first > 12;
        monthFirst = monthFirst || row.date.second > 12;
      }
    }
    rows.push_back(row);
  }
  for (const Row &row : rows)
    if (row.kind == RowKind::Transaction && isoDate(row.date, dayFirst).empty()) {
      const std::string text(cell(file.records[row.index], layout.columns[Date]));
      return rowName(row.index) + ": cannot read the date " + quoted(file, text) +
             (dayFirst && monthFirst ? " (other dates of the file put the day first)" : "");
    }
  return std::nullopt;
}

// How the file was written, in words.
std::string formatOf(const CsvFile &file, const std::vector<Row> &rows, bool dayFirst,
                     char decimal) {
  std::string words = file.delimiter == '\t'  ? "CSV, tab separated"
                      : file.delimiter == ';' ? "CSV, semicolon separated"
                                              : "CSV, comma separated";
  words += file.charset == Charset::Windows1252 ? ", Windows-1252 or Latin-1"
           : file.byteOrderMark                 ? ", UTF-8 with a byte order mark"
                                                : ", UTF-8";
  const bool open = std::any_of(rows.begin(), rows.end(), [](const Row &r) {
    return r.kind == RowKind::Transaction && r.date.orderOpen;
  });
  if (open)
    words += dayFirst || std::any_of(rows.begin(), rows.end(),
                                     [](const Row &r) { return r.date.dayFirstOnly; })
                 ? ", dates day first"
                 : ", dates month first";
  if (decimal != 0)
    words += decimal == '.' ? ", decimal point" : ", decimal comma";
  return words;
}

std::optional<std::string> readLayoutRows(const CsvFile &file, const Layout &layout,
                                          std::optional<std::int64_t> closing, Statement &out,
                                          bool *balancesChain) {
  std::vector<Row> rows;
  bool dayFirst = false;
  if (auto error = classifyRows(file, layout, rows, dayFirst))
    return error;
  char decimal = 0;
  if (auto error = decimalOfFile(file, rows, layout.columns, decimal))
    return error;
  const bool typeSigns = signFromType(file, rows, layout.columns);
  ReadLines read;
  std::size_t lastTransaction = 0;
  for (const Row &row : rows)
    if (row.kind == RowKind::Transaction)
      lastTransaction = row.index;
  for (const Row &row : rows) {
    if (row.kind == RowKind::Transaction) {
      if (auto error =
              readTransaction(file, row, layout.columns, dayFirst, decimal, typeSigns, read))
        return error;
    } else if (row.kind == RowKind::Words) {
      readWordsRow(file, row, layout.columns, decimal, row.index > lastTransaction, read, out);
    }
  }
  if (read.lines.empty())
    return "it holds no transactions";
  if (balancesChain)
    *balancesChain = read.everyLineHasBalance &&
                     (balancesFollow(read.balances, true) || balancesFollow(read.balances, false));
  if (closing)
    out.closingBalance = closing;
  else if (auto error = closingBalance(read, file, out))
    return error;
  out.lines = std::move(read.lines);
  out.format = formatOf(file, rows, dayFirst, decimal);
  return std::nullopt;
}

// The columns read, in role order, with their headings.
std::vector<StatementColumn> usedColumns(const CsvFile &file, const Layout &layout) {
  std::vector<StatementColumn> used;
  for (int role = 0; role < kRoles; ++role) {
    const int column = layout.columns[static_cast<std::size_t>(role)];
    if (column < 0)
      continue;
    std::string heading;
    if (layout.header)
      heading = messageText(cell(file.records[*layout.header], column), file.charset, 40);
    used.push_back({std::string(kRoleNames[static_cast<std::size_t>(role)]), column + 1, heading});
  }
  return used;
}

} // namespace

std::optional<std::string> checkColumnsForm(std::string_view columns) {
  std::vector<Choice> choices;
  return parseChoices(columns, choices);
}

std::optional<std::string> readCsvStatement(std::string_view bytes, std::string_view columns,
                                            Statement &out, std::optional<std::int64_t> closing) {
  out = Statement{};
  std::vector<Choice> choices;
  if (auto error = parseChoices(columns, choices))
    return error;
  CsvFile file;
  if (auto error = readRecords(bytes, file))
    return error;
  Layout layout;
  if (auto error = findHeader(file, choices, layout))
    return error;
  if (auto error = readLayoutRows(file, layout, closing, out))
    return error;
  out.columns = usedColumns(file, layout);
  return std::nullopt;
}

} // namespace pelkora
