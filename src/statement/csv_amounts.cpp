/*
 * Finds the decimal separator the amount cells of a file agree on, then turns single cells and
 * whole rows into cents with it. The separator comes from one pass over the rows and goes into the
 * readers as `decimal`, 0 where nothing showed it. The functions return a refusal in words or
 * nothing, and hand their result back through the last parameter. In the readers, no value and no
 * refusal together mean that the cells were empty or absent.
 */
#include "statement/csv_amounts.h"

#include "statement/csv_columns.h"
#include "statement/csv_file.h"
#include "statement/csv_rows.h"
#include "statement/statement.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace pelkora::csv {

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
      // An amount with a grouping mark but no decimals still tells: where points group, the
      // decimal is a comma, and the reverse.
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
  // Two cells like "1,234" give a count of 2 and the single mark ',', so the decimal becomes '.'
  // and both are thousands. One such cell alone, or "1,234" beside "1.234", leaves it 0.
  if (decimal == 0 && eitherWay.size() == 1 && eitherCount > 1)
    decimal = *eitherWay.begin() == '.' ? ',' : '.';
  return std::nullopt;
}

std::optional<std::string> readFigure(const CsvFile &file, const Record &record, int column,
                                      std::size_t index, char decimal, std::string_view what,
                                      std::optional<std::int64_t> &value) {
  const std::string_view text = cell(record, column);
  // A value left from an earlier call must not pass for this cell's.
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
  // With a decimal comma, "1,234" is one and 234 thousandths: its doubtful mark equals `decimal`,
  // so the three digits are decimals and not a group.
  if (amount && amount->decimals.size() == 3 &&
      (amount->eitherWay == 0 || amount->eitherWay == decimal))
    return start + "the " + std::string(what) + " " + quoted(file, text) +
           " has three decimals, more than cents can hold";
  return start + "cannot read the " + std::string(what) + " " + quoted(file, text);
}

std::optional<std::string> readRowAmount(const CsvFile &file, const Record &record,
                                         const Columns &map, std::size_t index, char decimal,
                                         std::optional<std::int64_t> &cents) {
  // With `cents` set, the `error` returned is empty, which means success. An empty amount cell
  // goes on to the debit and credit ones.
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

} // namespace pelkora::csv
