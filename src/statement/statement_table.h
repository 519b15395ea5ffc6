#pragma once
// A statement as the program reads it, written out as a table of plain
// text: what `pelkora --read-statement` prints, so that a user can see what
// a new bank's file gives before a month is reconciled against it.

#include "statement/statement.h"

#include <string>

namespace pelkora {

// The period (first and last date) and the count of transactions, a line a
// transaction (date, signed amount, check number, what it is matched as,
// description), the closing balance or "none" and where it was found, and
// for a CSV file the columns read, how the file was written and the rows
// passed over that hold a figure. Lines end in "\n".
std::string statementTable(const Statement &statement);

} // namespace pelkora
