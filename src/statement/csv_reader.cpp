#include "statement/csv_reader.h"

#include "statement/statement.h"
#include "text/utf8.h"

#include <csv.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace pelkora {

namespace {

enum Role { Date, Description, Amount, Debit, Credit, Check, Balance, Type, kRoles };

// The role names of --columns, in role order.
constexpr std::array<std::string_view, kRoles> kRoleNames = {
    "date", "description", "amount", "debit", "credit", "check", "balance", "type"};

// Header wordings per role, as they read once lower-cased with every run of
// other characters made one blank ("Check or Slip #" reads "check or slip").
// Earlier wordings win, and a column serves one role only; descriptions come
// last so that their loosest wordings take only what is left.
struct Wordings {
  Role role;
  std::initializer_list<std::string_view> names;
};
const Wordings kWordings[] = {
    {Date,
     {"date", "posting date", "posted date", "post date", "transaction date", "trans date",
      "booking date", "value date", "datum", "buchungstag", "buchungsdatum", "valuta",
      "valutadatum", "date operation", "date de l operation", "date valeur", "fecha"}},
    {Check,
     {"check number", "check no", "check num", "check", "checknum", "check or slip",
      "cheque number", "cheque no", "cheque", "chk no", "chk", "num"}},
    {Balance,
     {"balance", "running balance", "running bal", "available balance", "saldo", "solde",
      "kontostand"}},
    {Debit,
     {"debit", "debits", "debit amount", "withdrawal", "withdrawals", "withdrawal amount",
      "money out", "paid out", "amount debit", "soll", "debet", "af", "debit eur"}},
    {Credit,
     {"credit", "credits", "credit amount", "deposit", "deposits", "deposit amount", "money in",
      "paid in", "amount credit", "haben", "bij", "credit eur"}},
    {Amount,
     {"amount", "transaction amount", "amt", "betrag", "umsatz", "bedrag", "montant", "importe",
      "value"}},
    {Type, {"type", "transaction type", "trans type", "trntype"}},
    {Description,
     {"description", "payee", "name", "transaction description", "merchant", "narrative", "memo",
      "details", "verwendungszweck", "buchungstext", "beschreibung", "omschrijving",
      "naam omschrijving", "libelle", "concepto", "text", "reference"}},
};

// The letters U+00C0 to U+00FF without their accents, as a header is
// matched; empty for the two signs among them.
constexpr std::array<std::string_view, 64> kUnaccented = {
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i",  "i",
    "d", "n", "o", "o", "o", "o", "o",  "",  "o", "u", "u", "u", "u", "y", "th", "ss",
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i",  "i",
    "d", "n", "o", "o", "o", "o", "o",  "",  "o", "u", "u", "u", "u", "y", "th", "y"};

std::string normalized(std::string_view header) {
  // A unit or currency in brackets says nothing of the role: "Amount (USD)".
  std::string_view cut = header;
  if (const auto bracket = cut.find('('); bracket != std::string_view::npos && bracket > 0)
    cut = cut.substr(0, bracket);
  // UTF-8 whatever the file used, so that an accented letter reads as its
  // plain one in either: "Libellé" reads "libelle", "Crédit" "credit".
  const std::string text = cleanText(cut);
  std::string out;
  const auto separate = [&] {
    if (!out.empty() && out.back() != ' ')
      out.push_back(' ');
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      if (std::isalnum(b))
        out.push_back(static_cast<char>(std::tolower(b)));
      else
        separate();
      continue;
    }
    // A letter of Latin-1, U+00C0 to U+00FF; any other character (a
    // typographic apostrophe, say) parts words as punctuation does.
    const Utf8Char c = decodeUtf8(std::string_view(text).substr(i));
    if (c.kind == Utf8Char::Kind::Character && c.ch >= 0xC0 && c.ch <= 0xFF &&
        !kUnaccented[c.ch - 0xC0].empty())
      out += kUnaccented[c.ch - 0xC0];
    else
      separate();
    i += c.length - 1;
  }
  while (!out.empty() && out.back() == ' ')
    out.pop_back();
  return out;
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
  c.current.emplace_back(static_cast<const char *>(field), length);
}

void onRecord(int, void *data) {
  auto &c = *static_cast<Collector *>(data);
  if (c.records.size() > kMaxStatementLines + 100)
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

// role -> column index; -1 when the file has none.
using Columns = std::array<int, kRoles>;

struct Choice {
  Role role;
  std::string column; // a header name, or digits for a column number
};

std::optional<std::string> parseChoices(std::string_view text, std::vector<Choice> &choices) {
  while (!text.empty()) {
    const auto comma = text.find(',');
    const std::string_view item = trim(text.substr(0, comma));
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    if (item.empty())
      continue;
    const auto equals = item.find('=');
    if (equals == std::string_view::npos)
      return "--columns wants role=column pairs, such as amount=Value, not \"" + std::string(item) +
             "\"";
    const std::string role = normalized(item.substr(0, equals));
    const auto at = std::find(kRoleNames.begin(), kRoleNames.end(), role);
    if (at == kRoleNames.end())
      return "--columns knows the roles date, description, amount, debit, credit, check, "
             "balance and type, not \"" +
             role + "\"";
    choices.push_back(
        {static_cast<Role>(at - kRoleNames.begin()), std::string(trim(item.substr(equals + 1)))});
  }
  return std::nullopt;
}

bool isNumber(std::string_view text) {
  return !text.empty() && text.size() < 4 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The columns a header row gives, the chosen ones first. False when a
// chosen name is not in this row.
bool mapColumns(const Record &header, const std::vector<Choice> &choices, Columns &columns) {
  columns.fill(-1);
  std::vector<bool> taken(header.size(), false);
  for (const Choice &choice : choices) {
    int index = -1;
    if (isNumber(choice.column)) {
      index = std::stoi(choice.column) - 1;
      if (index < 0)
        return false;
    } else {
      const std::string wanted = normalized(choice.column);
      for (std::size_t i = 0; i < header.size() && index < 0; ++i)
        if (normalized(header[i]) == wanted)
          index = static_cast<int>(i);
      if (index < 0)
        return false;
    }
    columns[choice.role] = index;
    if (static_cast<std::size_t>(index) < taken.size())
      taken[static_cast<std::size_t>(index)] = true;
  }
  std::vector<std::string> names;
  for (const std::string &cell : header)
    names.push_back(normalized(cell));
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

constexpr std::string_view kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                        "jul", "aug", "sep", "oct", "nov", "dec"};

// A date's numbers (and a month named in words, as its number).
struct DateParts {
  std::vector<int> numbers;
  std::vector<std::size_t> widths;
  int namedMonth = 0;
  char separator = 0;
};

DateParts splitDate(std::string_view text) {
  DateParts parts;
  std::size_t i = 0;
  while (i < text.size() && parts.numbers.size() < 4) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      // At most eight digits to a number; more begin the next one.
      int value = 0;
      const char *const start = text.data() + i;
      const char *const stop =
          std::from_chars(start, start + std::min<std::size_t>(8, text.size() - i), value).ptr;
      const auto width = static_cast<std::size_t>(stop - start);
      parts.numbers.push_back(value);
      parts.widths.push_back(width);
      i += width;
    } else if (std::isalpha(static_cast<unsigned char>(c))) {
      std::string word;
      while (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i])))
        word.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(text[i++]))));
      for (int m = 0; m < 12; ++m)
        if (word.rfind(kMonths[m], 0) == 0)
          parts.namedMonth = m + 1;
    } else {
      if (parts.separator == 0 && (c == '/' || c == '.' || c == '-'))
        parts.separator = c;
      ++i;
    }
  }
  return parts;
}

std::string isoDate(int year, int month, int day) {
  if (year < 100)
    year += 2000;
  if (year < 1900 || year > 2199 || month < 1 || month > 12 || day < 1 || day > 31)
    return "";
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
  return text;
}

// YYYY-MM-DD, or the text as written where its form is not understood.
// Slashed dates are month first unless the file shows them day first.
std::string readDate(std::string_view text, bool dayFirst) {
  const DateParts p = splitDate(text);
  std::string iso;
  if (p.namedMonth && p.numbers.size() >= 2) {
    // "3 Nov 2026", "Nov 3, 2026", "03-Nov-26"
    const bool yearFirst = p.widths[0] == 4;
    iso = yearFirst ? isoDate(p.numbers[0], p.namedMonth, p.numbers[1])
                    : isoDate(p.numbers[1], p.namedMonth, p.numbers[0]);
  } else if (p.numbers.size() == 1 && p.widths[0] == 8) {
    const int n = p.numbers[0];
    iso = isoDate(n / 10000, n / 100 % 100, n % 100);
  } else if (p.numbers.size() >= 3) {
    if (p.widths[0] == 4)
      iso = isoDate(p.numbers[0], p.numbers[1], p.numbers[2]);
    else if (p.separator == '.' || dayFirst)
      iso = isoDate(p.numbers[2], p.numbers[1], p.numbers[0]);
    else
      iso = isoDate(p.numbers[2], p.numbers[0], p.numbers[1]);
  }
  return iso.empty() ? cleanText(text.substr(0, 20)) : iso;
}

bool showsDayFirst(std::string_view text) {
  const DateParts p = splitDate(text);
  return p.numbers.size() >= 3 && p.widths[0] != 4 && p.numbers[0] > 12;
}

std::string columnList(const Record &header) {
  std::string list;
  for (const std::string &name : header) {
    if (!list.empty())
      list += ", ";
    list += "\"" + cleanText(std::string_view(name).substr(0, 40)) + "\"";
  }
  return list.empty() ? "none" : list;
}

// The first header name --columns chose that this row does not have.
const Choice *absentChoice(const Record &header, const std::vector<Choice> &choices) {
  for (const Choice &choice : choices) {
    if (isNumber(choice.column))
      continue;
    const std::string wanted = normalized(choice.column);
    if (std::none_of(header.begin(), header.end(),
                     [&](const std::string &name) { return normalized(name) == wanted; }))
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
std::optional<std::string> readRecords(std::string_view bytes, std::vector<Record> &records) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
    bytes.remove_prefix(3);
  Collector collected;
  csv_parser parser;
  if (csv_init(&parser, 0) != 0)
    return "cannot start the CSV reader";
  const unsigned char delimiter = guessDelimiter(bytes);
  csv_set_delim(&parser, delimiter);
  // Only blanks are trimmed from unquoted fields: a tab may be the separator.
  csv_set_space_func(&parser, isBlankOnly);
  const std::size_t parsed =
      csv_parse(&parser, bytes.data(), bytes.size(), onField, onRecord, &collected);
  const bool failed = parsed != bytes.size();
  csv_fini(&parser, onField, onRecord, &collected);
  csv_free(&parser);
  if (failed)
    return "the CSV reader could not read it (out of memory)";
  if (quoteNeverCloses(bytes, delimiter))
    return "a quoted field never closes (a quote too many, or the file is cut short)";
  if (collected.tooMany)
    return "it has more than " + std::to_string(kMaxStatementLines) + " lines";
  records = std::move(collected.records);
  return std::nullopt;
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
std::optional<std::string> unreachableColumn(const std::vector<Record> &records,
                                             const std::vector<Choice> &choices) {
  const Record *widest = widestRow(records, records.size());
  for (const Choice &choice : choices)
    if (widest && isNumber(choice.column) &&
        (std::stoul(choice.column) == 0 || std::stoul(choice.column) > widest->size()))
      return "column " + choice.column + ", named by --columns, is not among its " +
             std::to_string(widest->size()) + " columns " + columnList(*widest);
  return std::nullopt;
}

// Why no row will do as the header, in words, shown on the widest row
// looked at.
std::string headerRefusal(const Record &widest, const std::vector<Choice> &choices) {
  if (const Choice *absent = absentChoice(widest, choices))
    return "\"" + cleanText(std::string_view(absent->column).substr(0, 40)) +
           "\", named by --columns, is not among the columns " + columnList(widest);
  Columns named;
  mapColumns(widest, {}, named);
  const std::string missing = missingRoles(named);
  return "it has " + (missing.empty() ? std::string("no header row it can use") : missing) +
         " among the columns " + columnList(widest) +
         " (name them with --columns, for example --columns date=1,amount=3)";
}

// Where the lines are: the column of each role, the first row of data and
// the header row, where the file has one.
struct Layout {
  Columns columns{};
  std::size_t first = 0;
  std::optional<std::size_t> header;
};

// The header row: the first of the first few rows whose names give a date
// and an amount. Where only column numbers were chosen a file may have no
// header at all: the data then starts at the first row with an amount.
std::optional<std::string> findHeader(const std::vector<Record> &records,
                                      const std::vector<Choice> &choices, Layout &layout) {
  if (auto error = unreachableColumn(records, choices))
    return error;
  const std::size_t searched = std::min<std::size_t>(records.size(), 30);
  for (std::size_t i = 0; i < searched; ++i) {
    Columns c;
    if (!mapColumns(records[i], choices, c) || !complete(c))
      continue;
    const int amountColumn = c[Amount] >= 0 ? c[Amount] : c[Debit] >= 0 ? c[Debit] : c[Credit];
    if (parseAmount(cell(records[i], amountColumn)))
      layout = {c, i, std::nullopt};
    else
      layout = {c, i + 1, i};
    return std::nullopt;
  }
  if (records.empty())
    return "it holds no lines";
  return headerRefusal(*widestRow(records, searched), choices);
}

std::string rowName(std::size_t index) {
  return "row " + std::to_string(index + 1);
}

// The amount in a cell, in `value`; nothing there for an empty cell or a
// column the file lacks, the reason in words for one it cannot read.
std::optional<std::string> readAmountCell(const Record &record, int column, std::size_t index,
                                          std::optional<std::int64_t> &value) {
  const std::string_view text = cell(record, column);
  value = text.empty() ? std::nullopt : parseAmount(text);
  if (text.empty() || value)
    return std::nullopt;
  return rowName(index) + ": cannot read the amount \"" + cleanText(text.substr(0, 30)) + "\"";
}

// A row's amount, from its amount column or else its debit and credit
// ones; nothing in `cents` for a row that gives none.
std::optional<std::string> readRowAmount(const Record &record, const Columns &map,
                                         std::size_t index, std::optional<std::int64_t> &cents) {
  if (auto error = readAmountCell(record, map[Amount], index, cents); error || cents)
    return error;
  std::optional<std::int64_t> debit, credit;
  if (auto error = readAmountCell(record, map[Debit], index, debit))
    return error;
  if (auto error = readAmountCell(record, map[Credit], index, credit))
    return error;
  // Banks write debits as plain or as negative numbers: money out is money
  // out either way.
  if (debit || credit)
    cents = std::abs(credit.value_or(0)) - std::abs(debit.value_or(0));
  return std::nullopt;
}

struct Balanced {
  std::int64_t cents, balance;
};

// The lines read so far, with the running balances of those that give one.
struct ReadLines {
  std::vector<StatementLine> lines;
  std::vector<Balanced> balances; // in file order
  bool everyLineHasBalance = true;
};

// One row into `read`. A row without an amount (an opening balance, a page
// total, a blank row) is no line.
std::optional<std::string> readRow(const Record &record, const Columns &map, bool dayFirst,
                                   std::size_t index, ReadLines &read) {
  std::optional<std::int64_t> cents;
  if (auto error = readRowAmount(record, map, index, cents); error || !cents)
    return error;
  StatementLine line;
  line.cents = *cents;
  line.date = readDate(cell(record, map[Date]), dayFirst);
  line.description = cleanText(cell(record, map[Description]).substr(0, 200));
  line.checkNumber = checkDigits(cell(record, map[Check]));
  line.type = typeOf(cell(record, map[Type]));
  if (line.type == LineType::Other && !line.checkNumber.empty() && line.cents < 0)
    line.type = LineType::Check;
  read.lines.push_back(std::move(line));

  const std::string_view balanceText = cell(record, map[Balance]);
  if (balanceText.empty()) {
    read.everyLineHasBalance = false;
    return std::nullopt;
  }
  const auto balance = parseAmount(balanceText);
  if (!balance)
    return rowName(index) + ": cannot read the balance \"" + cleanText(balanceText.substr(0, 30)) +
           "\"";
  read.balances.push_back({*cents, *balance});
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

// The running balance of the statement's last line in time; nothing where
// no line gives one. The running balances tell the order where every line
// has one and they follow one way only, else the dates do.
std::optional<std::int64_t> closingBalance(const ReadLines &read) {
  const std::vector<Balanced> &b = read.balances;
  if (b.empty())
    return std::nullopt;
  bool oldestFirst = read.lines.front().date <= read.lines.back().date;
  if (read.everyLineHasBalance && b.size() > 1 &&
      balancesFollow(b, true) != balancesFollow(b, false))
    oldestFirst = balancesFollow(b, true);
  return oldestFirst ? b.back().balance : b.front().balance;
}

// The lines from the layout's first row on, and the closing balance.
std::optional<std::string> readRows(const std::vector<Record> &records, const Layout &layout,
                                    Statement &out) {
  bool dayFirst = false;
  for (std::size_t i = layout.first; i < records.size(); ++i)
    dayFirst = dayFirst || showsDayFirst(cell(records[i], layout.columns[Date]));
  ReadLines read;
  for (std::size_t i = layout.first; i < records.size(); ++i)
    if (auto error = readRow(records[i], layout.columns, dayFirst, i, read))
      return error;
  if (read.lines.empty())
    return "it holds no transactions";
  out.closingBalance = closingBalance(read);
  out.lines = std::move(read.lines);
  return std::nullopt;
}

// The columns read, in role order, with their headings.
std::vector<StatementColumn> usedColumns(const std::vector<Record> &records, const Layout &layout) {
  std::vector<StatementColumn> used;
  for (int role = 0; role < kRoles; ++role) {
    const int column = layout.columns[static_cast<std::size_t>(role)];
    if (column < 0)
      continue;
    std::string heading;
    if (layout.header)
      heading = cleanText(cell(records[*layout.header], column).substr(0, 40));
    used.push_back({std::string(kRoleNames[static_cast<std::size_t>(role)]), column + 1, heading});
  }
  return used;
}

// How the file was written, in words.
std::string writtenAs(std::string_view bytes, unsigned char delimiter) {
  std::string words = delimiter == '\t'  ? "CSV, tab separated"
                      : delimiter == ';' ? "CSV, semicolon separated"
                                         : "CSV, comma separated";
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
    return words + ", UTF-8 with a byte order mark";
  return words + (isUtf8(bytes) ? ", UTF-8" : ", Windows-1252 or Latin-1");
}

} // namespace

std::optional<std::string> checkColumnsForm(std::string_view columns) {
  std::vector<Choice> choices;
  return parseChoices(columns, choices);
}

std::optional<std::string> readCsvStatement(std::string_view bytes, std::string_view columns,
                                            Statement &out) {
  out = Statement{};
  std::vector<Choice> choices;
  if (auto error = parseChoices(columns, choices))
    return error;
  std::vector<Record> records;
  if (auto error = readRecords(bytes, records))
    return error;
  Layout layout;
  if (auto error = findHeader(records, choices, layout))
    return error;
  if (auto error = readRows(records, layout, out))
    return error;
  out.columns = usedColumns(records, layout);
  out.format = writtenAs(bytes, guessDelimiter(bytes));
  return std::nullopt;
}

} // namespace pelkora
