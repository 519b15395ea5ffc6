#pragma once
// The rows of a CSV file whose columns are known read into a statement:
// its lines, their dates settled, its closing balance and how it was
// written; also as a trial of columns to suggest.

#include "statement/csv_columns.h"
#include "statement/csv_file.h"
#include "statement/csv_header.h"
#include "statement/statement.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace pelkora::csv {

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

} // namespace pelkora::csv
