#pragma once
// A CSV file's rows after the header read into lines: what each row is,
// its amount, sign, type and running balance, and the rows that state a
// balance in words.

#include "statement/csv_columns.h"
#include "statement/csv_dates.h"
#include "statement/csv_file.h"
#include "statement/csv_header.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pelkora::csv {

// What the rows after the header are.
enum class RowKind { Skipped, Transaction, Words };

struct Row {
  std::size_t index;
  RowKind kind;
  DateCell date;
};

// What each row after the header is: a transaction where it has a date of
// its own, words where it has none, skipped where it is blank or the header
// again (a page break written into the file). A dated row that gives no
// amount but a balance, and names one, states that balance (an opening
// balance in the amount's place).
std::vector<Row> classifyRows(const CsvFile &file, const Layout &layout);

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

// Whether the amount column is written without signs beside a type
// column, which then must say which way each line goes.
bool signFromType(const CsvFile &file, const std::vector<Row> &rows, const Columns &map);

// A column no role takes whose every word says which way its line goes,
// both ways among them, beside amounts without signs: passed over, every
// line would be read as money in.
std::optional<std::string> unnamedTypeColumn(const CsvFile &file, const Layout &layout,
                                             const std::vector<Row> &rows);

// Every row after the header into `read`, in file order.
std::optional<std::string> readRows(const RowReading &r, const std::vector<Row> &rows,
                                    ReadLines &read, Statement &out);

// Whether every running balance is the one before it plus its own line's
// amount, the lines taken in file order (forward) or against it.
bool balancesFollow(const std::vector<Balanced> &balances, bool forward);

} // namespace pelkora::csv
