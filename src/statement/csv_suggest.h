#pragma once
// The --columns that would read a file whose columns cannot be told apart,
// found by trial readings of the columns its cells suggest.

#include "statement/csv_file.h"
#include "statement/csv_header.h"

#include <cstddef>
#include <string>

namespace pelkora::csv {

// The --columns that read the file, found from what its first rows hold: the
// column of dates, the first of texts, and of its columns of amounts those
// that read every dated row with an amount and whose balances follow their
// amounts. Empty where no such choice reads the file.
std::string columnsThatRead(const CsvFile &file, std::size_t headerIndex);

// The --columns that reads the file with a missed column of amounts as the
// other of a debit and a credit column; empty where neither way reads it.
std::string pairedColumns(const CsvFile &file, const Layout &layout, int missed);

} // namespace pelkora::csv
