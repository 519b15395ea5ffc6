#pragma once
// The amount cells of a CSV file's rows: the decimal separator the file
// uses, and each cell's cents.

#include "statement/csv_columns.h"
#include "statement/csv_file.h"
#include "statement/csv_rows.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelkora::csv {

// The amount cells of a row, by role: amount, debit, credit, balance.
inline constexpr Role kFigureRoles[] = {Amount, Debit, Credit, Balance};

// The decimal separator of the file's amounts, where they show one; a
// refusal where some show a point and others a comma. Where no amount
// shows one but every "1,234" of them is written alike (and there is more
// than one), their separator groups thousands.
std::optional<std::string> decimalOfFile(const CsvFile &file, const std::vector<Row> &rows,
                                         const Columns &columns, char &decimal);

// The cents of an amount cell, in `value` (nothing for an empty cell or a
// column the file lacks); the reason in words for one it cannot read.
std::optional<std::string> readFigure(const CsvFile &file, const Record &record, int column,
                                      std::size_t index, char decimal, std::string_view what,
                                      std::optional<std::int64_t> &value);

// A row's amount, from its amount column or else its debit and credit
// ones; nothing in `cents` for a row that gives none.
std::optional<std::string> readRowAmount(const CsvFile &file, const Record &record,
                                         const Columns &map, std::size_t index, char decimal,
                                         std::optional<std::int64_t> &cents);

} // namespace pelkora::csv
