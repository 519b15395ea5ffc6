#pragma once
// The closing balance a CSV file gives: a row's words, or the running
// balance of its latest line.

#include "statement/csv_file.h"
#include "statement/csv_rows.h"

#include <optional>
#include <string>

namespace pelkora::csv {

// The closing balance into `out`, with where it was found; the refusal
// where a row of words and the running balances disagree, or where it is
// beyond what a balance can be.
std::optional<std::string> closingBalance(const ReadLines &read, const CsvFile &file,
                                          Statement &out);

} // namespace pelkora::csv
