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
      "money out", "paid out", "amount debit", "soll", "debet", "af", "debit eur", "debit euros"}},
    {Credit,
     {"credit", "credits", "credit amount", "deposit", "deposits", "deposit amount", "money in",
      "paid in", "amount credit", "haben", "bij", "credit eur", "credit euros"}},
    {Amount,
     {"amount", "transaction amount", "amt", "betrag", "umsatz", "bedrag", "montant", "importe",
      "value", "net amount", "net", "gross amount", "gross"}},
    {Type,
     {"type", "transaction type", "trans type", "trntype", "trn type", "debit credit", "af bij", "soll haben",
      "s h"}},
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

// A text as words: lower case, words written together parted, accents
// off, and every run of characters that are no letters or digits one blank.
std::string plainWords(std::string_view text, Charset charset) {
  const std::string plain = plainLetters(partedWords(text), charset);
  std::string out;
  for (char c : plain) {
    if (std::isalnum(static_cast<unsigned char>(c)))
      out.push_back(c);
    else if (!out.empty() && out.back() != ' ')
      out.push_back(' ');
  }
  while (!out.empty() && out.back() == ' ')
    out.pop_back();
  return out;
}

// A heading (or a type) as the wordings are written: its words, without a
// unit or currency in brackets, which says nothing of the role ("Amount
// (USD)").
std::string normalized(std::string_view header, Charset charset) {
  std::string_view cut = header;
  if (const auto bracket = cut.find('('); bracket != std::string_view::npos && bracket > 0)
    cut = cut.substr(0, bracket);
  return plainWords(cut, charset);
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

// Whether a normalized text holds the words of `phrase` one after another.
bool hasPhrase(std::string_view text, std::string_view phrase) {
  const std::string padded = " " + std::string(text) + " ";
  return padded.find(" " + std::string(phrase) + " ") != std::string::npos;
}

std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos)
    return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

using Record = std::vector<std::string>;

// The line breaks in a text, each CR LF, LF or CR alone one break, as an
// editor counts its lines.
std::size_t lineBreaks(std::string_view text) {
  std::size_t breaks = 0;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')))
      ++breaks;
  return breaks;
}

// Where the line that starts at `at` ends, after its break.
std::size_t endOfLine(std::string_view bytes, std::size_t at) {
  const std::size_t stop = bytes.find_first_of("\r\n", at);
  if (stop == std::string_view::npos)
    return bytes.size();
  const bool crlf = bytes[stop] == '\r' && stop + 1 < bytes.size() && bytes[stop + 1] == '\n';
  return stop + (crlf ? 2 : 1);
}

// The line `number` of the text (counted from 1), without its break.
std::string_view lineOf(std::string_view bytes, std::size_t number) {
  std::size_t at = 0;
  for (std::size_t line = 1; line < number && at < bytes.size(); ++line)
    at = endOfLine(bytes, at);
  const std::string_view rest = bytes.substr(at);
  return rest.substr(0, rest.find_first_of("\r\n"));
}

struct Collector {
  std::vector<Record> records;
  std::vector<std::size_t> lines; // the line each record starts on
  Record current;
  std::size_t line = 1;    // the line being read
  std::size_t lastEnd = 0; // the line the last record ended on
  bool tooMany = false;
};

void onField(void *field, std::size_t length, void *data) {
  auto &c = *static_cast<Collector *>(data);
  if (!c.tooMany)
    c.current.emplace_back(static_cast<const char *>(field), length);
}

// A record ends on the line being read; it started as many lines before as
// its quoted fields hold breaks.
void onRecord(int, void *data) {
  auto &c = *static_cast<Collector *>(data);
  if (c.records.size() >= kMaxStatementLines) {
    c.tooMany = true;
  } else {
    std::size_t breaks = 0;
    for (const std::string &field : c.current)
      breaks += lineBreaks(field);
    c.lines.push_back(c.line - breaks);
    c.records.push_back(std::move(c.current));
  }
  c.lastEnd = c.line;
  c.current.clear();
}

int isBlankOnly(unsigned char c) {
  return c == ' ';
}

constexpr unsigned char kDelimiters[] = {',', ';', '\t'};

// The separator a line uses most, outside quotes; 0 where it uses none.
unsigned char delimiterOfLine(std::string_view line) {
  std::array<std::size_t, 3> counts{};
  bool quoted = false;
  for (char c : line) {
    if (c == '"')
      quoted = !quoted;
    for (std::size_t d = 0; d < counts.size() && !quoted; ++d)
      counts[d] += static_cast<unsigned char>(c) == kDelimiters[d];
  }
  // A tab before a semicolon before a comma, where a line uses as many.
  std::size_t best = 2;
  for (std::size_t d : {std::size_t{1}, std::size_t{0}})
    if (counts[d] > counts[best])
      best = d;
  return counts[best] > 0 ? kDelimiters[best] : 0;
}

// The three separators, the one most of the first lines use most first: a
// line or two before the header (an account's name, a period) may use
// another.
std::array<unsigned char, 3> delimitersByUse(std::string_view bytes) {
  std::array<std::size_t, 3> votes{};
  std::size_t at = 0;
  for (int lines = 0; lines < 30 && at < bytes.size(); ++lines) {
    const std::size_t end = endOfLine(bytes, at);
    const unsigned char used = delimiterOfLine(bytes.substr(at, end - at));
    for (std::size_t d = 0; d < votes.size(); ++d)
      votes[d] += used == kDelimiters[d];
    at = end;
  }
  std::array<unsigned char, 3> order = {',', ';', '\t'};
  std::stable_sort(order.begin(), order.end(), [&](unsigned char a, unsigned char b) {
    const auto votesOf = [&](unsigned char d) {
      return votes[static_cast<std::size_t>(
          std::find(std::begin(kDelimiters), std::end(kDelimiters), d) - std::begin(kDelimiters))];
    };
    return votesOf(a) > votesOf(b);
  });
  return order;
}

// The file as read: its rows and the line each starts on, the charset of
// its texts, its separator.
struct CsvFile {
  std::vector<Record> records;
  std::vector<std::size_t> lines;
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

// The order of day and month in the file's dates, where --columns gives
// it ("dates=day-first"); open where the file is to show it.
enum class DateOrder { Open, DayFirst, MonthFirst };

// What --columns chooses: columns by role, and the order of the dates.
struct Chosen {
  std::vector<Choice> columns;
  DateOrder order = DateOrder::Open;
};

// The order "dates=" gives, from its value in words ("day-first").
std::optional<std::string> parseDateOrder(std::string_view value, Chosen &chosen) {
  const std::string words = normalized(value, charsetOf(value));
  if (chosen.order != DateOrder::Open)
    return "--columns gives the order of the dates twice";
  if (words == "day first")
    chosen.order = DateOrder::DayFirst;
  else if (words == "month first")
    chosen.order = DateOrder::MonthFirst;
  else
    return "--columns: dates= is day-first or month-first, not " + shownChoice(value);
  return std::nullopt;
}

// One role=column item into `chosen`.
std::optional<std::string> parseChoice(std::string_view item, Chosen &chosen) {
  const auto equals = item.find('=');
  if (equals == std::string_view::npos)
    return "--columns wants role=column pairs, such as amount=Value, not " + shownChoice(item);
  const std::string role = normalized(item.substr(0, equals), charsetOf(item));
  const std::string column(trim(item.substr(equals + 1)));
  if (role == "dates")
    return parseDateOrder(column, chosen);
  const auto at = std::find(kRoleNames.begin(), kRoleNames.end(), role);
  if (at == kRoleNames.end())
    return "--columns knows the roles date, description, amount, debit, credit, check, "
           "balance and type, not \"" +
           role + "\"";
  const Role named = static_cast<Role>(at - kRoleNames.begin());
  if (column.empty())
    return "--columns: " + role + "= names no column";
  const std::string words = normalized(column, charsetOf(column));
  if (named == Date && (words == "day first" || words == "month first"))
    return "--columns: date= names the column of the dates; their order is dates=" + column;
  if (isNumber(column) && std::stoi(column) == 0)
    return "--columns: " + role + "=0 names no column: columns are counted from 1";
  for (const Choice &earlier : chosen.columns) {
    if (earlier.role == named)
      return "--columns names the " + role + " column twice";
    const bool same = isNumber(column) || isNumber(earlier.column)
                          ? column == earlier.column
                          : words == normalized(earlier.column, charsetOf(earlier.column));
    if (same)
      return "--columns gives the column " + shownChoice(column) + " two roles, " +
             std::string(kRoleNames[earlier.role]) + " and " + role;
  }
  chosen.columns.push_back({named, column});
  return std::nullopt;
}

// A --columns text into `chosen`; empty, it chooses nothing. An empty item
// (a comma too many) is refused with the rest: it may be a column left out.
std::optional<std::string> parseChoices(std::string_view text, Chosen &chosen) {
  for (bool more = !text.empty(); more;) {
    const auto comma = text.find(',');
    const std::string_view item = trim(text.substr(0, comma));
    more = comma != std::string_view::npos;
    text = more ? text.substr(comma + 1) : std::string_view();
    if (item.empty())
      return "--columns has an empty item (a comma too many, or a column left out)";
    if (auto error = parseChoice(item, chosen))
      return error;
  }
  const auto has = [&](Role role) {
    return std::any_of(chosen.columns.begin(), chosen.columns.end(),
                       [&](const Choice &c) { return c.role == role; });
  };
  if (has(Amount) && (has(Debit) || has(Credit)))
    return "--columns names an amount column and a debit or credit column: a file has one "
           "amount column (money out negative), or a debit and a credit column";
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

// The roles whose columns give a line its amount.
constexpr Role kAmountRoles[] = {Amount, Debit, Credit};

bool complete(const Columns &c) {
  return c[Date] >= 0 && (c[Amount] >= 0 || c[Debit] >= 0 || c[Credit] >= 0);
}

std::string_view cell(const Record &record, int column) {
  if (column < 0 || static_cast<std::size_t>(column) >= record.size())
    return {};
  return trim(record[static_cast<std::size_t>(column)]);
}

// --- Types -----------------------------------------------------------------

// What a type column's words say of a line: what it is, and which way an
// amount written without a sign goes (+1 in, -1 out, 0 where they do not
// say).
struct TypeMeaning {
  LineType type = LineType::Other;
  int way = 0;
};

// The kinds of line a type names, each by whole words ("COFFEE" holds no
// FEE): a charge's words before a deposit's ("ATM FEE"), a deposit's before
// a check's or an ATM's ("CHECK DEPOSIT", "DEPOSITED CHECK"). Returned or
// reversed, a line goes the other way and is none of these, but for a
// check: a deposited check returned unpaid is money out.
struct TypeWords {
  std::initializer_list<std::string_view> words;
  LineType type;
  int way, reversedWay;
};
const TypeWords kTypeWords[] = {
    {{"srvchg", "service charge"}, LineType::ServiceCharge, -1, 1},
    {{"fee", "fees"}, LineType::Fee, -1, 1},
    {{"dep", "deposit", "deposits", "deposited", "directdep"}, LineType::Deposit, 1, -1},
    {{"check", "checks", "cheque", "cheques"}, LineType::Check, -1, -1},
    {{"atm"}, LineType::Atm, -1, 1},
};

// Which way money goes by a type column's words, for amounts written
// without a sign, in the languages of the headings.
struct Direction {
  std::string_view word;
  int way;
};
constexpr Direction kDirections[] = {
    {"debit", -1},     {"dr", -1},       {"withdrawal", -1},  {"withdrawals", -1}, {"debito", -1},
    {"debet", -1},     {"soll", -1},     {"s", -1},           {"af", -1},          {"debe", -1},
    {"money out", -1}, {"paid out", -1}, {"lastschrift", -1}, {"retrait", -1},     {"cargo", -1},
    {"addebito", -1},  {"uscita", -1},   {"uscite", -1},      {"directdebit", -1}, {"credit", 1},
    {"cr", 1},         {"deposit", 1},   {"deposits", 1},     {"credito", 1},      {"haben", 1},
    {"h", 1},          {"bij", 1},       {"haber", 1},        {"money in", 1},     {"paid in", 1},
    {"gutschrift", 1}, {"versement", 1}, {"depot", 1},        {"abono", 1},        {"accredito", 1},
    {"entrata", 1},    {"entrate", 1},
};

// Words that say a line takes back another.
constexpr std::string_view kReversalWords[] = {"return",   "returned",  "returns", "reversal",
                                               "reversed", "reverse",   "refund",  "refunded",
                                               "storno",   "chargeback"};

// The way of a direction's words: alone, or last as in "ACH DEBIT" and
// "POS_CREDIT" (a word of three letters or more).
int directionOf(std::string_view words) {
  for (const Direction &d : kDirections)
    if (words == d.word ||
        (d.word.size() > 2 && words.ends_with(d.word) && words.size() > d.word.size() &&
         words[words.size() - d.word.size() - 1] == ' '))
      return d.way;
  return 0;
}

TypeMeaning meaningOf(std::string_view type, Charset charset) {
  const std::string all = normalized(type, charset);
  std::string words;
  bool reversed = false;
  for (std::string_view word : wordsOf(all)) {
    if (std::find(std::begin(kReversalWords), std::end(kReversalWords), word) !=
        std::end(kReversalWords))
      reversed = true;
    else
      words += (words.empty() ? "" : " ") + std::string(word);
  }
  const TypeWords *kind = nullptr;
  for (const TypeWords &t : kTypeWords)
    for (std::string_view word : t.words)
      if (!kind && hasPhrase(words, word))
        kind = &t;
  // A charge named last is one, whatever it is for: "RETURNED CHECK FEE".
  if (kind && isCharge(kind->type) &&
      std::any_of(kind->words.begin(), kind->words.end(), [&](std::string_view word) {
        return (" " + all).ends_with(" " + std::string(word));
      }))
    reversed = false;
  int way = reversed ? -directionOf(words) : directionOf(words);
  if (way == 0 && kind)
    way = reversed ? kind->reversedWay : kind->way;
  return {reversed || !kind ? LineType::Other : kind->type, way};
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

// Whether a text is a date of the calendar read one way or the other.
bool looksLikeDate(std::string_view text, Charset charset) {
  const DateCell date = readDateCell(text, charset);
  return !isoDate(date, false).empty() || !isoDate(date, true).empty();
}

// The days from a fixed day to a YYYY-MM-DD date, for the length of a
// period.
int dayNumber(std::string_view iso) {
  const auto number = [&](std::size_t at, std::size_t length) {
    int value = 0;
    for (char c : iso.substr(at, length))
      value = value * 10 + (c - '0');
    return value;
  };
  const int month = number(5, 2), day = number(8, 2);
  const int year = number(0, 4) - (month <= 2);
  const int era = year / 400, ofEra = year - era * 400;
  const int ofYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  return era * 146097 + ofEra * 365 + ofEra / 4 - ofEra / 100 + ofYear;
}

// --- Reading the records ----------------------------------------------------

std::string rowName(const CsvFile &file, std::size_t index) {
  return "row " + std::to_string(file.lines[index]);
}

// The first line after `after` that holds more than blanks: where a
// record starts.
std::size_t nextFilledLine(std::string_view bytes, std::size_t after) {
  std::size_t at = 0, line = 1;
  for (; at < bytes.size(); ++line) {
    const std::size_t end = endOfLine(bytes, at);
    if (line > after &&
        bytes.substr(at, end - at).find_first_not_of(" \r\n") != std::string_view::npos)
      return line;
    at = end;
  }
  return line;
}

// Why libcsv stopped, in words: a quote where none can stand (on the line
// read when it stopped), a quoted field still open at the end (from the
// line its record starts on), or no memory.
std::string whyReadingStopped(std::string_view bytes, const CsvFile &file,
                              const Collector &collected, bool atEnd, int status) {
  if (status != CSV_EPARSE)
    return "the CSV reader could not read it (out of memory)";
  if (atEnd)
    return "row " + std::to_string(nextFilledLine(bytes, collected.lastEnd)) +
           ": a quoted field that starts there never closes (a quote too many, or the file is "
           "cut short); correct it in a text editor, or export the file again";
  return "row " + std::to_string(collected.line) + " " +
         quoted(file, lineOf(bytes, collected.line), 60) +
         ": a quote stands inside a field without being doubled (\"\" in a quoted field), so "
         "where its fields end cannot be told; correct it in a text editor, or export the file "
         "again";
}

// A quoted field that runs over a line break into what reads as a row of
// its own: a quote missing where another is one too many has swallowed the
// row, which would be lost without a word. A description written on two
// lines reads as no row.
std::optional<std::string> swallowedRow(const CsvFile &file) {
  for (std::size_t i = 0; i < file.records.size(); ++i)
    for (const std::string &field : file.records[i]) {
      std::string_view rest = field;
      for (std::size_t breaks = 1; lineBreaks(rest) > 0; ++breaks) {
        rest.remove_prefix(endOfLine(rest, 0));
        const std::string_view start =
            trim(rest.substr(0, rest.find(static_cast<char>(file.delimiter))));
        if (looksLikeDate(start, file.charset))
          return rowName(file, i) + ": a quoted field runs on to row " +
                 std::to_string(file.lines[i] + breaks) + " " +
                 quoted(file, rest.substr(0, rest.find_first_of("\r\n")), 60) +
                 ", which reads as a row of its own (a quote missing, or one too many); correct "
                 "it in a text editor, or export the file again";
      }
    }
  return std::nullopt;
}

// The file's rows as libcsv parts them with this separator, after any byte
// order mark; the reason in words when they cannot all be had. libcsv reads
// strictly: else it would take a quote inside a field for part of it, and
// after one that ends a quoted field it would go on reading the field over
// the rows that follow.
std::optional<std::string> readRecords(std::string_view bytes, unsigned char delimiter,
                                       CsvFile &file) {
  file.byteOrderMark = bytes.substr(0, 3) == "\xEF\xBB\xBF";
  if (file.byteOrderMark)
    bytes.remove_prefix(3);
  file.delimiter = delimiter;
  file.charset = charsetOf(bytes);
  Collector collected;
  csv_parser parser;
  if (csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI) != 0)
    return "cannot start the CSV reader";
  csv_set_delim(&parser, delimiter);
  // Only blanks are trimmed from unquoted fields: a tab may be the separator.
  csv_set_space_func(&parser, isBlankOnly);
  // A line at a time, so that each record is known by the line it starts
  // on, and a file past the limit of lines is refused once it is reached.
  bool stopped = false;
  for (std::size_t at = 0; at < bytes.size() && !stopped && !collected.tooMany;) {
    const std::size_t end = endOfLine(bytes, at);
    stopped =
        csv_parse(&parser, bytes.data() + at, end - at, onField, onRecord, &collected) != end - at;
    if (!stopped && end < bytes.size())
      ++collected.line;
    at = end;
  }
  bool atEnd = false;
  if (!stopped && !collected.tooMany)
    stopped = atEnd = csv_fini(&parser, onField, onRecord, &collected) != 0;
  const int status = csv_error(&parser);
  csv_free(&parser);
  if (collected.tooMany)
    return "it has more than " + std::to_string(kMaxStatementLines) + " lines";
  if (stopped)
    return whyReadingStopped(bytes, file, collected, atEnd, status);
  file.records = std::move(collected.records);
  file.lines = std::move(collected.lines);
  return swallowedRow(file);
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

// Where the lines are: the column of each role, the first row of data, the
// header row where the file has one, and the fields a row has (the
// header's, or else those most rows have).
struct Layout {
  Columns columns{};
  std::size_t first = 0;
  std::optional<std::size_t> header;
  std::size_t width = 0;
};

// How the rows are read beyond their columns: the closing balance given,
// the order of the dates --columns gives.
struct ReadOptions {
  std::optional<std::int64_t> closing;
  DateOrder order = DateOrder::Open;
};

// What a trial of columns found to suggest tells beyond its success:
// whether its running balances follow its amounts, and how many of its
// dated rows have no amount. A trial refuses in short words and settles an
// open order of the dates month first.
struct Trial {
  bool balancesChain = false;
  std::size_t withoutAmount = 0;
};

std::optional<std::string> readLayoutRows(const CsvFile &file, const Layout &layout,
                                          const ReadOptions &options, Statement &out,
                                          Trial *trial = nullptr);

// The --columns that names these columns, by number.
std::string columnsText(const Columns &columns) {
  std::string text;
  for (std::size_t role = 0; role < kRoles; ++role)
    if (columns[role] >= 0)
      text += (text.empty() ? "" : ",") + std::string(kRoleNames[role]) + "=" +
              std::to_string(columns[role] + 1);
  return text;
}

// Whether a trial reading of these columns reads every dated row with an
// amount, and, where they name a balance, the balances follow the amounts.
bool readsWell(const CsvFile &file, const Layout &layout) {
  Statement st;
  Trial trial;
  return !readLayoutRows(file, layout, {}, st, &trial) && trial.withoutAmount == 0 &&
         (layout.columns[Balance] < 0 || trial.balancesChain);
}

// What the cells of each column hold over the first rows from `from`:
// dates, amounts, other texts, anything.
struct Contents {
  std::vector<int> dates, amounts, texts, filled;
  std::vector<bool> together; // [a * width + b]: some row fills both
};

Contents contentsOf(const CsvFile &file, std::size_t from, std::size_t width) {
  Contents k{std::vector<int>(width), std::vector<int>(width), std::vector<int>(width),
             std::vector<int>(width), std::vector<bool>(width * width)};
  const std::size_t end = std::min(file.records.size(), from + 40);
  for (std::size_t r = from; r < end; ++r)
    for (std::size_t c = 0; c < width; ++c) {
      const std::string_view text = cell(file.records[r], static_cast<int>(c));
      if (text.empty())
        continue;
      ++k.filled[c];
      if (looksLikeDate(text, file.charset))
        ++k.dates[c];
      else if (readWrittenAmount(text))
        ++k.amounts[c];
      else
        ++k.texts[c];
      for (std::size_t b = 0; b < c; ++b)
        if (!cell(file.records[r], static_cast<int>(b)).empty())
          k.together[b * width + c] = true;
    }
  return k;
}

// The columns to try for a file whose headings say nothing, the likeliest
// first: money out and money in in two columns filled on different rows,
// with a running balance; an amount and a balance; one amount; the two
// columns without a balance.
std::vector<Columns> columnsToTry(const Contents &k, const Columns &base,
                                  const std::vector<int> &figures) {
  std::vector<Columns> tries;
  const auto with = [&](std::initializer_list<std::pair<Role, int>> roles) {
    Columns c = base;
    for (const auto &[role, column] : roles)
      c[role] = column;
    tries.push_back(c);
  };
  const std::size_t width = k.filled.size();
  const auto apart = [&](int a, int b) {
    return !k.together[static_cast<std::size_t>(std::min(a, b)) * width +
                       static_cast<std::size_t>(std::max(a, b))];
  };
  for (int a : figures)
    for (int b : figures)
      for (int balance : figures)
        if (a != b && apart(a, b) && balance != a && balance != b)
          with({{Debit, a}, {Credit, b}, {Balance, balance}});
  for (std::size_t i = 0; i + 1 < figures.size(); ++i)
    with({{Amount, figures[i]}, {Balance, figures[i + 1]}});
  for (int figure : figures)
    with({{Amount, figure}});
  for (int a : figures)
    for (int b : figures)
      if (a != b && apart(a, b))
        with({{Debit, a}, {Credit, b}});
  return tries;
}

// The --columns that read the file, found from what its first rows hold: the
// column of dates, the first of texts, and of its columns of amounts those
// that read every dated row with an amount and whose balances follow their
// amounts. Empty where no such choice reads the file.
std::string columnsThatRead(const CsvFile &file, std::size_t headerIndex) {
  const std::size_t width = file.records[headerIndex].size();
  const Contents k = contentsOf(file, headerIndex + 1, width);
  Columns base;
  base.fill(-1);
  std::vector<int> figures;
  for (std::size_t c = 0; c < width; ++c) {
    if (k.filled[c] == 0)
      continue;
    const int column = static_cast<int>(c);
    if (base[Date] < 0 && k.dates[c] * 2 > k.filled[c])
      base[Date] = column;
    else if (k.amounts[c] == k.filled[c] && figures.size() < 6)
      figures.push_back(column);
    else if (base[Description] < 0 && k.texts[c] * 2 > k.filled[c])
      base[Description] = column;
  }
  if (base[Date] < 0 || figures.empty())
    return "";
  for (const Columns &c : columnsToTry(k, base, figures))
    if (readsWell(file, {c, headerIndex + 1, std::nullopt, width}))
      return columnsText(c);
  return "";
}

// A column of a message: by its number, and its heading where there is one.
std::string columnName(const CsvFile &file, std::optional<std::size_t> header, int column) {
  std::string name = "column " + std::to_string(column + 1);
  if (header && !cell(file.records[*header], column).empty())
    name += " " + quoted(file, cell(file.records[*header], column));
  return name;
}

// Whether a column's cells from row `from` on hold anything of a role:
// dates for the dates, amounts for the others.
bool holdsRole(const CsvFile &file, std::size_t from, int column, Role role) {
  for (std::size_t r = from; r < file.records.size(); ++r) {
    const std::string_view text = cell(file.records[r], column);
    if (!text.empty() &&
        (role == Date ? looksLikeDate(text, file.charset) : readWrittenAmount(text).has_value()))
      return true;
  }
  return false;
}

// The column that holds what a role wants, for a column named for it that
// holds none: the one the headings name for it, else the first of those no
// role takes; -1 for none.
int columnHolding(const CsvFile &file, std::size_t from, const Columns &columns, int named,
                  Role role) {
  if (named >= 0 && named != columns[role] && holdsRole(file, from, named, role))
    return named;
  const auto width = static_cast<int>(widestRow(file.records, file.records.size())->size());
  for (int c = 0; c < width; ++c)
    if (std::find(columns.begin(), columns.end(), c) == columns.end() &&
        holdsRole(file, from, c, role))
      return c;
  return -1;
}

// A column --columns names for dates or amounts that holds none, in words
// with the column that does: a refusal of the rows would blame the file
// ("it holds no transactions").
std::optional<std::string> misnamedColumn(const CsvFile &file, std::size_t from,
                                          std::optional<std::size_t> header,
                                          const std::vector<Choice> &choices,
                                          const Columns &columns) {
  Columns named;
  named.fill(-1);
  if (header)
    mapColumns(file.records[*header], file.charset, {}, named);
  for (const Choice &choice : choices) {
    const Role role = choice.role;
    const char *what = role == Date      ? "dates"
                       : role == Balance ? "balances"
                       : role == Debit   ? "debits"
                       : role == Credit  ? "credits"
                       : role == Amount  ? "amounts"
                                         : nullptr;
    const int column = columns[role];
    if (!what || column < 0 || holdsRole(file, from, column, role))
      continue;
    const std::string holds = role == Date ? "dates" : "amounts";
    const int other = columnHolding(file, from, columns, named[role], role);
    return columnName(file, header, column) + ", named by --columns for the " + what +
           ", holds no " + holds + "; " +
           (other >= 0 ? columnName(file, header, other) + " holds " + holds
                       : "no other column holds " + holds);
  }
  return std::nullopt;
}

// Why no row will do as the header, in words, shown on the widest row
// looked at, with the --columns that would read the file where one does.
std::string headerRefusal(const CsvFile &file, std::size_t searched,
                          const std::vector<Choice> &choices) {
  const Record &widest = *widestRow(file.records, searched);
  const auto index = static_cast<std::size_t>(&widest - file.records.data());
  if (const Choice *absent = absentChoice(file, widest, choices))
    return shownChoice(absent->column) + ", named by --columns, is not among the columns " +
           columnList(file, widest);
  Columns chosen;
  mapColumns(widest, file.charset, choices, chosen);
  if (auto misnamed = misnamedColumn(file, index + 1, index, choices, chosen))
    return *misnamed;
  Columns named;
  mapColumns(widest, file.charset, {}, named);
  const std::string missing = missingRoles(named);
  std::string refusal = "it has " +
                        (missing.empty() ? std::string("no header row it can use") : missing) +
                        " among the columns " + columnList(file, widest);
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

// The number of fields most rows from `from` on have.
std::size_t commonWidth(const CsvFile &file, std::size_t from) {
  std::vector<std::size_t> rows;
  for (std::size_t r = from; r < file.records.size(); ++r) {
    const std::size_t width = file.records[r].size();
    if (width >= rows.size())
      rows.resize(width + 1);
    ++rows[width];
  }
  return static_cast<std::size_t>(std::max_element(rows.begin(), rows.end()) - rows.begin());
}

// Whether a row is one of data, not a header: it holds a date or an amount
// where the columns have them.
bool startsData(const CsvFile &file, const Record &record, const Columns &c) {
  return looksLikeDate(cell(record, c[Date]), file.charset) ||
         std::any_of(std::begin(kAmountRoles), std::end(kAmountRoles),
                     [&](Role role) { return readWrittenAmount(cell(record, c[role])); });
}

// Whether a row reaches every column chosen by its number: a line before
// the header (an account's name) that does not is none.
bool reachesChosen(const Record &record, const std::vector<Choice> &choices) {
  return std::none_of(choices.begin(), choices.end(), [&](const Choice &choice) {
    return isNumber(choice.column) && std::stoul(choice.column) > record.size();
  });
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
    if (startsData(file, file.records[i], c))
      layout = {c, i, std::nullopt, commonWidth(file, i)};
    else if (reachesChosen(file.records[i], choices))
      layout = {c, i + 1, i, file.records[i].size()};
    else
      continue;
    if (auto misnamed = misnamedColumn(file, layout.first, layout.header, choices, c))
      return misnamed;
    if (layout.header)
      return droppedColumn(file, file.records[i], c);
    return std::nullopt;
  }
  if (file.records.empty())
    return "it holds no lines";
  return headerRefusal(file, searched, choices);
}

// The file read with the separator under which a header row is found, that
// most of its first lines use first; where none gives one, the refusal of
// the one most use.
std::optional<std::string> readFileLayout(std::string_view bytes,
                                          const std::vector<Choice> &choices, CsvFile &file,
                                          Layout &layout) {
  std::optional<std::string> first;
  for (unsigned char delimiter : delimitersByUse(bytes)) {
    CsvFile tried;
    Layout found;
    auto error = readRecords(bytes, delimiter, tried);
    if (!error)
      error = findHeader(tried, choices, found);
    if (!error) {
      file = std::move(tried);
      layout = found;
      return std::nullopt;
    }
    if (!first)
      first = error;
  }
  return first;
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
    return "it writes amounts with a decimal point (" + rowName(file, point->row) + ": " +
           quoted(file, point->text) + ") and with a decimal comma (" + rowName(file, comma->row) +
           ": " + quoted(file, comma->text) + ")";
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
  const std::string start = rowName(file, index) + ": ";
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

// The words of all a row's fields.
std::string rowWords(const CsvFile &file, const Record &record) {
  std::string words;
  for (const std::string &field : record)
    words += normalized(field, file.charset) + " ";
  return words;
}

// A line with its running balance, where its row gives one.
struct Balanced {
  std::size_t line; // in ReadLines::lines
  std::int64_t cents, balance;
  std::size_t row;
  std::string date; // the line's, once the order of the dates is settled
};

// What the rows give: the lines, with the row and the date cell of each;
// their running balances; the rows that give a balance in words
// ("Kontostand", "Closing balance") and those passed over.
struct ReadLines {
  std::vector<StatementLine> lines;
  std::vector<std::size_t> rows;
  std::vector<DateCell> dates;
  std::vector<Balanced> balances; // in file order
  bool everyLineHasBalance = true;
  std::size_t withoutAmount = 0;
  struct Stated {
    std::int64_t balance;
    std::size_t row;
  };
  std::optional<Stated> statedClosing;
};

// What the reading of the rows goes by: the file, where its lines are, the
// decimal separator of its amounts, whether a type column gives their
// signs, and whether this is a trial of columns to suggest.
struct RowReading {
  const CsvFile &file;
  const Layout &layout;
  char decimal;
  bool typeSigns;
  bool trial;
};

// Whether the amount column is written without signs.
bool unsignedAmounts(const CsvFile &file, const std::vector<Row> &rows, const Columns &map) {
  return map[Amount] >= 0 && std::none_of(rows.begin(), rows.end(), [&](const Row &row) {
           const auto amount = readWrittenAmount(cell(file.records[row.index], map[Amount]));
           return row.kind == RowKind::Transaction && amount && amount->negative;
         });
}

// Whether the amount column is written without signs beside a type
// column, which then must say which way each line goes.
bool signFromType(const CsvFile &file, const std::vector<Row> &rows, const Columns &map) {
  return map[Type] >= 0 && unsignedAmounts(file, rows, map);
}

// A column no role takes whose every word says which way its line goes,
// both ways among them, beside amounts without signs: passed over, every
// line would be read as money in.
std::optional<std::string> unnamedTypeColumn(const CsvFile &file, const Layout &layout,
                                             const std::vector<Row> &rows) {
  const Columns &map = layout.columns;
  if (map[Type] >= 0 || !unsignedAmounts(file, rows, map))
    return std::nullopt;
  for (int c = 0; c < static_cast<int>(layout.width); ++c) {
    if (std::find(map.begin(), map.end(), c) != map.end())
      continue;
    std::array<std::string_view, 3> seen{}; // a word for money out, none, in
    for (const Row &row : rows) {
      const std::string_view text = cell(file.records[row.index], c);
      if (row.kind == RowKind::Transaction && !text.empty())
        seen[static_cast<std::size_t>(meaningOf(text, file.charset).way + 1)] = text;
    }
    if (!seen[0].empty() && seen[1].empty() && !seen[2].empty())
      return "the amounts have no sign, and its " + columnName(file, layout.header, c) +
             " says which way each line goes (" + quoted(file, seen[0]) + ", " +
             quoted(file, seen[2]) +
             ") but its heading is not one Pelkora knows; name it with --columns type=" +
             std::to_string(c + 1);
  }
  return std::nullopt;
}

// The way an unsigned amount goes by its type; the reason in words where
// the type says neither.
std::optional<std::string> applyDirection(const RowReading &r, const Record &record,
                                          const TypeMeaning &meaning, std::size_t index,
                                          StatementLine &line) {
  const Columns &map = r.layout.columns;
  if (meaning.way == 0 && line.cents != 0)
    return rowName(r.file, index) + ": the amount " + quoted(r.file, cell(record, map[Amount])) +
           " has no sign and its type " + quoted(r.file, cell(record, map[Type])) +
           " says neither debit nor credit, so money in cannot be told from money out; export "
           "the file again with signed amounts, or with a debit and a credit column";
  line.cents = meaning.way < 0 ? -std::abs(line.cents) : std::abs(line.cents);
  return std::nullopt;
}

// A row with more fields than the header (or the other rows), the empty
// ones at its end aside: a field holding the separator without quotes was
// cut in two, and the columns after it moved.
std::optional<std::string> tooManyFields(const RowReading &r, std::size_t index) {
  const Record &record = r.file.records[index];
  std::size_t used = record.size();
  while (used > r.layout.width && trim(record[used - 1]).empty())
    --used;
  if (used <= r.layout.width || r.layout.width == 0)
    return std::nullopt;
  return rowName(r.file, index) + " " + rowText(r.file, record) + " has " + std::to_string(used) +
         " fields, more than the " + std::to_string(r.layout.width) + " of " +
         (r.layout.header ? "the header row" : "the other rows") +
         (r.file.delimiter == ','
              ? ": an amount such as 1,850.00 written without quotes is cut in two at its "
                "comma; export the file again with its amounts in quotes, or with semicolons "
                "or tabs between the fields"
              : ": a field that holds the separator must be in quotes; export the file again");
}

// The column no role takes that holds an amount with cents in a row
// without one: money out and money in in two columns of which one was
// missed, say; -1 for none.
int missedAmountColumn(const Record &record, const Columns &columns) {
  for (std::size_t c = 0; c < record.size(); ++c) {
    if (std::find(columns.begin(), columns.end(), static_cast<int>(c)) != columns.end())
      continue;
    const auto amount = readWrittenAmount(cell(record, static_cast<int>(c)));
    if (amount && amount->decimals.size() == 2)
      return static_cast<int>(c);
  }
  return -1;
}

// The --columns that reads the file with a missed column of amounts as the
// other of a debit and a credit column; empty where neither way reads it.
std::string pairedColumns(const CsvFile &file, const Layout &layout, int missed) {
  const Columns &m = layout.columns;
  std::vector<Columns> tries;
  const auto with = [&](int debit, int credit) {
    Columns c = m;
    c[Amount] = -1, c[Debit] = debit, c[Credit] = credit;
    tries.push_back(c);
  };
  if (m[Amount] >= 0)
    with(std::min(m[Amount], missed), std::max(m[Amount], missed)),
        with(std::max(m[Amount], missed), std::min(m[Amount], missed));
  else if (m[Credit] < 0)
    with(m[Debit], missed);
  else if (m[Debit] < 0)
    with(missed, m[Credit]);
  for (const Columns &c : tries) {
    Layout tried = layout;
    tried.columns = c;
    if (readsWell(file, tried))
      return columnsText(c);
  }
  return "";
}

std::string missedColumnRefusal(const RowReading &r, std::size_t index, int missed) {
  const Columns &m = r.layout.columns;
  const int named = m[Amount] >= 0 ? m[Amount] : m[Debit] >= 0 ? m[Debit] : m[Credit];
  const std::string refusal =
      rowName(r.file, index) + " has no amount in " + columnName(r.file, r.layout.header, named) +
      (m[Debit] >= 0 && m[Credit] >= 0 ? " or " + columnName(r.file, r.layout.header, m[Credit])
                                       : "") +
      ", but its " + columnName(r.file, r.layout.header, missed) + " holds " +
      quoted(r.file, cell(r.file.records[index], missed));
  if (r.trial)
    return refusal;
  const std::string choice = pairedColumns(r.file, r.layout, missed);
  return refusal + (choice.empty() ? "; name the columns of money out and money in with "
                                     "--columns debit=N,credit=M"
                                   : "; --columns " + choice +
                                         " would read it (see what it gives with "
                                         "--read-statement)");
}

// One transaction row into `read`. A row without an amount (a blank
// transfer, a note of the bank's) is a line of nothing, unless a column no
// role takes holds an amount there.
std::optional<std::string> readTransaction(const RowReading &r, const Row &row, ReadLines &read) {
  const Record &record = r.file.records[row.index];
  const Columns &map = r.layout.columns;
  if (auto error = tooManyFields(r, row.index))
    return error;
  std::optional<std::int64_t> cents;
  if (auto error = readRowAmount(r.file, record, map, row.index, r.decimal, cents))
    return error;
  if (!cents) {
    if (const int missed = missedAmountColumn(record, map); missed >= 0)
      return missedColumnRefusal(r, row.index, missed);
    ++read.withoutAmount;
  }
  StatementLine line;
  line.cents = cents.value_or(0);
  line.description = cleanText(cell(record, map[Description]), r.file.charset, 200);
  line.checkNumber = checkDigits(cell(record, map[Check]));
  const TypeMeaning meaning = meaningOf(cell(record, map[Type]), r.file.charset);
  line.type = meaning.type;
  if (r.typeSigns && !cell(record, map[Amount]).empty())
    if (auto error = applyDirection(r, record, meaning, row.index, line))
      return error;
  if (line.type == LineType::Other && !line.checkNumber.empty() && line.cents < 0)
    line.type = LineType::Check;

  std::optional<std::int64_t> balance;
  if (auto error =
          readFigure(r.file, record, map[Balance], row.index, r.decimal, "balance", balance))
    return error;
  if (balance)
    read.balances.push_back({read.lines.size(), line.cents, *balance, row.index, {}});
  else
    read.everyLineHasBalance = false;
  read.lines.push_back(std::move(line));
  read.rows.push_back(row.index);
  read.dates.push_back(row.date);
  return std::nullopt;
}

// A row with no date of its own is no transaction. Where its words say it
// states the closing balance (they name a balance, and say it is the
// closing one or come after every transaction without saying it is the
// opening one), its figure is that balance; any other row with a figure is
// passed over, in words.
std::optional<std::string> readWordsRow(const RowReading &r, const Row &row,
                                        bool afterEveryTransaction, ReadLines &read,
                                        Statement &out) {
  const Record &record = r.file.records[row.index];
  std::optional<std::int64_t> figure;
  for (Role role : {Balance, Amount, Credit, Debit}) {
    const auto amount = readWrittenAmount(cell(record, r.layout.columns[role]));
    if (amount && (figure = amountCents(*amount, r.decimal)))
      break;
  }
  if (!figure)
    return std::nullopt;
  if (auto error = tooManyFields(r, row.index))
    return error;
  const std::string words = rowWords(r.file, record);
  const bool stated = hasWord(words, kStatedBalanceWords);
  const bool opening = hasWord(words, kOpeningWords);
  const bool closing = hasWord(words, kClosingWords) || (afterEveryTransaction && !opening);
  if (stated && closing && !opening) {
    read.statedClosing = ReadLines::Stated{*figure, row.index};
    return std::nullopt;
  }
  out.passedOver.push_back(rowName(r.file, row.index) + " " + rowText(r.file, record) +
                           (stated ? ", an opening balance" : ", no date of its own"));
  return std::nullopt;
}

// Every row after the header into `read`, in file order.
std::optional<std::string> readRows(const RowReading &r, const std::vector<Row> &rows,
                                    ReadLines &read, Statement &out) {
  std::size_t lastTransaction = 0;
  for (const Row &row : rows)
    if (row.kind == RowKind::Transaction)
      lastTransaction = row.index;
  for (const Row &row : rows) {
    std::optional<std::string> error;
    if (row.kind == RowKind::Transaction)
      error = readTransaction(r, row, read);
    else if (row.kind == RowKind::Words)
      error = readWordsRow(r, row, row.index > lastTransaction, read, out);
    if (error)
      return error;
  }
  return std::nullopt;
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

// --- The order of day and month ----------------------------------------------

// How the order of day and month was settled: by the dates themselves (a
// day above 12, dots; `how` empty), by --columns, or by what the file shows
// around them; not at all where nothing tells.
struct DateReading {
  bool dayFirst = false;
  std::string how;
  bool settled = true;
};

std::vector<std::string> isoDates(const ReadLines &read, bool dayFirst) {
  std::vector<std::string> dates;
  for (const DateCell &date : read.dates)
    dates.push_back(isoDate(date, dayFirst));
  return dates;
}

// The order under which the dates follow the running balances: where the
// balances chain in file order (or against it) the lines are listed as
// they happened, and a reading that has the dates go back and forth is
// wrong.
std::optional<bool> orderByBalances(const ReadLines &read) {
  if (!read.everyLineHasBalance || read.balances.size() < 2)
    return std::nullopt;
  const bool forward = balancesFollow(read.balances, true);
  if (forward == balancesFollow(read.balances, false))
    return std::nullopt;
  const auto inOrder = [&](bool dayFirst) {
    const std::vector<std::string> dates = isoDates(read, dayFirst);
    for (std::size_t i = 1; i < dates.size(); ++i)
      if (dates[i].empty() || dates[i - 1].empty() ||
          (forward ? dates[i - 1] > dates[i] : dates[i - 1] < dates[i]))
        return false;
    return true;
  };
  const bool dayFirst = inOrder(true);
  if (dayFirst == inOrder(false))
    return std::nullopt;
  return dayFirst;
}

// A statement covers a month or a few; a reading that spreads the same
// lines over more is wrong.
constexpr int kBelievablePeriodDays = 92;

std::optional<bool> orderByPeriod(const ReadLines &read) {
  const auto believable = [&](bool dayFirst) {
    const std::vector<std::string> dates = isoDates(read, dayFirst);
    if (std::any_of(dates.begin(), dates.end(), [](const std::string &d) { return d.empty(); }))
      return false;
    const auto [first, last] = std::minmax_element(dates.begin(), dates.end());
    return dayNumber(*last) - dayNumber(*first) <= kBelievablePeriodDays;
  };
  const bool dayFirst = believable(true);
  if (dayFirst == believable(false))
    return std::nullopt;
  return dayFirst;
}

// Words of headings and currencies that tell where a bank is, and so the
// order of its dates: weak evidence, taken only where nothing else tells.
constexpr std::string_view kDayFirstWords[] = {"datum",
                                               "buchungstag",
                                               "buchungsdatum",
                                               "valuta",
                                               "valutadatum",
                                               "betrag",
                                               "umsatz",
                                               "bedrag",
                                               "montant",
                                               "importe",
                                               "fecha",
                                               "libelle",
                                               "soll",
                                               "haben",
                                               "debet",
                                               "af",
                                               "bij",
                                               "saldo",
                                               "solde",
                                               "kontostand",
                                               "omschrijving",
                                               "concepto",
                                               "verwendungszweck",
                                               "operation",
                                               "valeur",
                                               "cheque",
                                               "paid",
                                               "money",
                                               "eur",
                                               "euro",
                                               "euros",
                                               "gbp",
                                               "chf"};
constexpr std::string_view kMonthFirstWords[] = {"check", "chk", "usd"};

// +1 where a text suggests dates day first, -1 month first, 0 neither.
int regionOf(std::string_view text, Charset charset) {
  const std::string words = plainWords(text, charset);
  if (hasWord(words, kDayFirstWords) ||
      plainLetters(text, charset).find("\u00A3") != std::string::npos)
    return 1;
  if (hasWord(words, kMonthFirstWords) ||
      plainLetters(text, charset).find("us$") != std::string::npos)
    return -1;
  return 0;
}

std::optional<bool> orderByRegion(const RowReading &r, const ReadLines &read) {
  std::vector<std::string_view> texts;
  if (r.layout.header)
    for (const std::string &heading : r.file.records[*r.layout.header])
      texts.push_back(heading);
  for (std::size_t i = 0; i < read.rows.size() && i < 40; ++i)
    for (Role role : kFigureRoles)
      texts.push_back(cell(r.file.records[read.rows[i]], r.layout.columns[role]));
  bool dayFirst = false, monthFirst = false;
  for (std::string_view text : texts) {
    const int region = regionOf(text, r.file.charset);
    dayFirst = dayFirst || region > 0;
    monthFirst = monthFirst || region < 0;
  }
  if (dayFirst == monthFirst)
    return std::nullopt;
  return dayFirst;
}

DateReading dateOrderOf(const RowReading &r, const ReadLines &read, DateOrder given) {
  if (given != DateOrder::Open)
    return {given == DateOrder::DayFirst, "as --columns says", true};
  bool dayAbove = false, monthAbove = false, dots = false, differ = false;
  for (const DateCell &date : read.dates) {
    if (!date.orderOpen)
      continue;
    dots = dots || date.dayFirstOnly;
    if (date.dayFirstOnly)
      continue;
    dayAbove = dayAbove || date.first > 12;
    monthAbove = monthAbove || date.second > 12;
    differ = differ || date.first != date.second;
  }
  if (dayAbove || dots)
    return {true, "", true};
  if (monthAbove || !differ)
    return {false, "", true};
  if (const auto order = orderByBalances(read))
    return {*order, "as the running balances order them", true};
  if (const auto order = orderByPeriod(read))
    return {*order, "as the period they cover shows", true};
  if (const auto order = orderByRegion(r, read))
    return {*order, "as the headings and currency suggest", true};
  return {false, "", false};
}

// The refusal of dates that read both ways, on the first that reads as two
// dates.
std::string undecidedDates(const RowReading &r, const ReadLines &read) {
  std::size_t i = 0;
  while (i + 1 < read.dates.size() &&
         (read.dates[i].dayFirstOnly || read.dates[i].first == read.dates[i].second))
    ++i;
  const std::size_t row = read.rows[i];
  return rowName(r.file, row) + ": the date " +
         quoted(r.file, cell(r.file.records[row], r.layout.columns[Date])) + " is " +
         isoDate(read.dates[i], true) + " read day first and " + isoDate(read.dates[i], false) +
         " read month first, and nothing in the file tells which; say which with --columns "
         "dates=day-first or --columns dates=month-first";
}

// The lines' dates in the order the file shows, or the refusal of a date
// that is none in it.
std::optional<std::string> settleDates(const RowReading &r, DateOrder given, ReadLines &read,
                                       DateReading &reading) {
  reading = dateOrderOf(r, read, given);
  if (!reading.settled && !r.trial)
    return undecidedDates(r, read);
  for (std::size_t i = 0; i < read.lines.size(); ++i) {
    read.lines[i].date = isoDate(read.dates[i], reading.dayFirst);
    if (!read.lines[i].date.empty())
      continue;
    const std::string text(cell(r.file.records[read.rows[i]], r.layout.columns[Date]));
    const bool otherWay = !isoDate(read.dates[i], !reading.dayFirst).empty();
    const std::string order = reading.dayFirst ? "day first" : "month first";
    return rowName(r.file, read.rows[i]) + ": cannot read the date " + quoted(r.file, text) +
           (!otherWay ? ""
            : given != DateOrder::Open
                ? " " + order + ", as --columns says"
                : " (other dates of the file put the " +
                      std::string(reading.dayFirst ? "day" : "month") + " first)");
  }
  for (Balanced &b : read.balances)
    b.date = read.lines[b.line].date;
  return std::nullopt;
}

// --- The closing balance ----------------------------------------------------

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
      return rowName(file, stated.row) + " " + rowText(file, file.records[stated.row]) +
             " gives the closing balance " + plainAmount(stated.balance) +
             ", but the running balance of " + rowName(file, running->row) + " is " +
             plainAmount(running->balance) + "; give the right one with --closing";
    out.closingBalance = stated.balance;
    out.closingFrom = rowName(file, stated.row) + " " + rowText(file, file.records[stated.row]);
  } else if (running) {
    out.closingBalance = running->balance;
    out.closingFrom = "the running balance of " + rowName(file, running->row);
  }
  if (out.closingBalance && std::abs(*out.closingBalance) > kMaxBalanceCents)
    return "its closing balance " + plainAmount(*out.closingBalance) + " (" + out.closingFrom +
           ") is more than a balance can be here (" + plainAmount(kMaxBalanceCents) +
           " either way)";
  return std::nullopt;
}

// A line no entry of the register can hold, in the words the OFX reader
// refuses one with.
std::optional<std::string> lineBeyondRegister(const CsvFile &file, const ReadLines &read) {
  for (std::size_t i = 0; i < read.lines.size(); ++i) {
    const StatementLine &line = read.lines[i];
    if (std::abs(line.cents) <= kLargestLineCents)
      continue;
    std::string what = line.description.empty() ? "" : " \"" + line.description + "\"";
    what += (what.empty() ? " " : " of ") + line.date;
    return rowName(file, read.rows[i]) + ": the transaction" + what + " is of " +
           plainAmount(std::abs(line.cents)) + ", more than an entry of the register holds (" +
           plainAmount(kLargestLineCents) + ")";
  }
  return std::nullopt;
}

// --- The whole file -----------------------------------------------------------

// What each row after the header is: a transaction where it has a date of
// its own, words where it has none, skipped where it is blank or the header
// again (a page break written into the file). A dated row that gives no
// amount but a balance, and names one, states that balance (an opening
// balance in the amount's place).
std::vector<Row> classifyRows(const CsvFile &file, const Layout &layout) {
  std::vector<std::string> header;
  if (layout.header)
    for (const std::string &field : file.records[*layout.header])
      header.push_back(normalized(field, file.charset));
  const Columns &map = layout.columns;
  std::vector<Row> rows;
  for (std::size_t i = layout.first; i < file.records.size(); ++i) {
    const Record &record = file.records[i];
    Row row{i, RowKind::Skipped, {}};
    const bool blank = std::all_of(record.begin(), record.end(),
                                   [](const std::string &f) { return trim(f).empty(); });
    // Only a row without a date can be the header again.
    if (!blank)
      row.date = readDateCell(cell(record, map[Date]), file.charset);
    const auto isHeader = [&] {
      std::vector<std::string> names;
      for (const std::string &field : record)
        names.push_back(normalized(field, file.charset));
      return names == header;
    };
    if (!blank && (row.date.kind != DateCell::NoDate || !isHeader()))
      row.kind = row.date.kind == DateCell::NoDate ? RowKind::Words : RowKind::Transaction;
    const bool noAmount = cell(record, map[Amount]).empty() && cell(record, map[Debit]).empty() &&
                          cell(record, map[Credit]).empty();
    if (row.kind == RowKind::Transaction && noAmount && !cell(record, map[Balance]).empty() &&
        hasWord(rowWords(file, record), kStatedBalanceWords))
      row.kind = RowKind::Words;
    rows.push_back(row);
  }
  return rows;
}

// How the file was written, in words.
std::string formatOf(const CsvFile &file, const ReadLines &read, const DateReading &dates,
                     char decimal) {
  std::string words = file.delimiter == '\t'  ? "CSV, tab separated"
                      : file.delimiter == ';' ? "CSV, semicolon separated"
                                              : "CSV, comma separated";
  words += file.charset == Charset::Windows1252 ? ", Windows-1252 or Latin-1"
           : file.byteOrderMark                 ? ", UTF-8 with a byte order mark"
                                                : ", UTF-8";
  if (std::any_of(read.dates.begin(), read.dates.end(),
                  [](const DateCell &d) { return d.orderOpen; })) {
    const bool dayFirst =
        dates.dayFirst || std::any_of(read.dates.begin(), read.dates.end(),
                                      [](const DateCell &d) { return d.dayFirstOnly; });
    words += dayFirst ? ", dates day first" : ", dates month first";
    if (!dates.how.empty())
      words += " (" + dates.how + ")";
  }
  if (decimal != 0)
    words += decimal == '.' ? ", decimal point" : ", decimal comma";
  return words;
}

std::optional<std::string> readLayoutRows(const CsvFile &file, const Layout &layout,
                                          const ReadOptions &options, Statement &out,
                                          Trial *trial) {
  const std::vector<Row> rows = classifyRows(file, layout);
  char decimal = 0;
  if (auto error = decimalOfFile(file, rows, layout.columns, decimal))
    return error;
  if (auto error = unnamedTypeColumn(file, layout, rows))
    return error;
  const RowReading r{file, layout, decimal, signFromType(file, rows, layout.columns),
                     trial != nullptr};
  ReadLines read;
  if (auto error = readRows(r, rows, read, out))
    return error;
  if (read.lines.empty())
    return "it holds no transactions";
  DateReading dates;
  if (auto error = settleDates(r, options.order, read, dates))
    return error;
  if (auto error = lineBeyondRegister(file, read))
    return error;
  if (trial)
    *trial = {read.everyLineHasBalance &&
                  (balancesFollow(read.balances, true) || balancesFollow(read.balances, false)),
              read.withoutAmount};
  if (options.closing)
    out.closingBalance = options.closing;
  else if (auto error = closingBalance(read, file, out))
    return error;
  out.lines = std::move(read.lines);
  out.format = formatOf(file, read, dates, decimal);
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
  Chosen chosen;
  return parseChoices(columns, chosen);
}

std::optional<std::string> readCsvStatement(std::string_view bytes, std::string_view columns,
                                            Statement &out, std::optional<std::int64_t> closing) {
  out = Statement{};
  Chosen chosen;
  if (auto error = parseChoices(columns, chosen))
    return error;
  CsvFile file;
  Layout layout;
  if (auto error = readFileLayout(bytes, chosen.columns, file, layout))
    return error;
  if (auto error = readLayoutRows(file, layout, {closing, chosen.order}, out))
    return error;
  out.columns = usedColumns(file, layout);
  return std::nullopt;
}

} // namespace pelkora
