/*
 * Turns the records of a file whose layout is known into the lines, closing balance and format
 * words of a statement. Rows are sorted into kinds first, because the decimal mark, the type
 * column and the source of the signs are judged over the whole file before an amount is read. The
 * rows then fill one ReadLines, which the later steps date, check and take the balance from. The
 * first step to return a reason ends the reading, and the statement may by then be partly filled.
 */
#include "statement/csv_lines.h"

#include "register/amount.h"
#include "statement/csv_amounts.h"
#include "statement/csv_closing.h"
#include "statement/csv_date_order.h"
#include "statement/csv_dates.h"
#include "statement/csv_file.h"
#include "statement/csv_header.h"
#include "statement/csv_rows.h"
#include "statement/statement.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pelkora::csv {

namespace {

// A line no entry of the register can hold, in the words the OFX reader
// refuses one with.
std::optional<std::string> lineBeyondRegister(const CsvFile &file, const ReadLines &read) {
  // Lines and rows grow together in readTransaction, so one index serves both. This runs after
  // settleDates, as readTransaction leaves the line's date unset.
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

// How the file was written, in words.
std::string formatOf(const CsvFile &file, const ReadLines &read, const DateReading &dates,
                     char decimal) {
  std::string words = file.delimiter == '\t'  ? "CSV, tab separated"
                      : file.delimiter == ';' ? "CSV, semicolon separated"
                                              : "CSV, comma separated";
  words += file.charset == Charset::Windows1252 ? ", Windows-1252 or Latin-1"
           : file.byteOrderMark                 ? ", UTF-8 with a byte order mark"
                                                : ", UTF-8";
  // The order of day and month is told only where some date left it open; one date that can only
  // be day first is enough to say so.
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

} // namespace

std::optional<std::string> readLayoutRows(const CsvFile &file, const Layout &layout,
                                          const ReadOptions &options, Statement &out,
                                          Trial *trial) {
  const std::vector<Row> rows = classifyRows(file, layout);
  char decimal = 0;
  if (auto error = decimalOfFile(file, rows, layout.columns, decimal))
    return error;
  if (auto error = unnamedTypeColumn(file, layout, rows))
    return error;
  // One negative amount in a transaction row makes the written signs count for the whole file,
  // even where there is a type column.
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
  // balancesFollow skips nothing and is true for fewer than two balances, so a line without one
  // must rule the chain out first. Oldest first, 100.00 then -20.00 with 80.00 follows; the second
  // call tries newest first.
  if (trial)
    *trial = {read.everyLineHasBalance &&
                  (balancesFollow(read.balances, true) || balancesFollow(read.balances, false)),
              read.withoutAmount};
  if (options.closing)
    out.closingBalance = options.closing;
  else if (auto error = closingBalance(read, file, out))
    return error;
  // The lines are moved out only after the last step that needs them; formatOf looks at the dates
  // alone.
  out.lines = std::move(read.lines);
  out.format = formatOf(file, read, dates, decimal);
  return std::nullopt;
}

} // namespace pelkora::csv
