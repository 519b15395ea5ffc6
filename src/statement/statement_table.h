#pragma once
// A statement as the program reads it, written out as a table of plain
// text: what `pelkora --read-statement` prints, so that a user can see what
// a new bank's file gives before a month is reconciled against it.

#include "statement/statement.h"

#include <string>
#include <vector>

namespace pelkora {

// The period (first and last date) and the count of transactions, a line a
// transaction (date, signed amount, check number, what it is matched as,
// description), the closing balance or "none" and where it was found, and
// for a CSV file the columns read, how the file was written and the rows
// passed over that hold a figure. Lines end in "\n".
//
// With the lines the account reconciled before, a column says of each line
// its mark in `reconciled` (the month it was reconciled in, "older" for one
// older than the last reconcile, or nothing), and the lines of its summary
// follow the transactions.
struct ReconciledColumn {
  std::vector<std::string> marks;
  std::vector<std::string> summary;
};
std::string statementTable(const Statement &statement,
                           const ReconciledColumn *reconciled = nullptr);

} // namespace pelkora
