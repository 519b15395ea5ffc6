#include "statement/csv_rows.h"

#include "statement/csv_amounts.h"
#include "statement/csv_columns.h"
#include "statement/csv_dates.h"
#include "statement/csv_file.h"
#include "statement/csv_header.h"
#include "statement/csv_suggest.h"
#include "statement/csv_types.h"
#include "statement/csv_words.h"
#include "statement/statement.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pelkora::csv {

namespace {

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

// Whether the amount column is written without signs.
bool unsignedAmounts(const CsvFile &file, const std::vector<Row> &rows, const Columns &map) {
  return map[Amount] >= 0 && std::none_of(rows.begin(), rows.end(), [&](const Row &row) {
           const auto amount = readWrittenAmount(cell(file.records[row.index], map[Amount]));
           return row.kind == RowKind::Transaction && amount && amount->negative;
         });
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

} // namespace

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

bool signFromType(const CsvFile &file, const std::vector<Row> &rows, const Columns &map) {
  return map[Type] >= 0 && unsignedAmounts(file, rows, map);
}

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

bool balancesFollow(const std::vector<Balanced> &balances, bool forward) {
  for (std::size_t i = 1; i < balances.size(); ++i) {
    const Balanced &earlier = forward ? balances[i - 1] : balances[i];
    const Balanced &later = forward ? balances[i] : balances[i - 1];
    if (earlier.balance + later.cents != later.balance)
      return false;
  }
  return true;
}

} // namespace pelkora::csv
