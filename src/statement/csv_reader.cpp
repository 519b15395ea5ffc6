/*
 * Reads a CSV export in three steps, each needing what the one before found: the column choices
 * are parsed, the layout is found with them, and the rows are read by that layout. A reason from
 * one step is returned as it is and the rest are not run.
 */
#include "statement/csv_reader.h"

#include "statement/csv_columns.h"
#include "statement/csv_file.h"
#include "statement/csv_header.h"
#include "statement/csv_lines.h"
#include "statement/statement.h"

#include <cstddef>
#include <string>
#include <vector>

namespace pelkora {

namespace {

// The columns read, in role order, with their headings.
std::vector<StatementColumn> usedColumns(const csv::CsvFile &file, const csv::Layout &layout) {
  std::vector<StatementColumn> used;
  for (int role = 0; role < csv::kRoles; ++role) {
    const int column = layout.columns[static_cast<std::size_t>(role)];
    // A negative column marks a role the file has no column for.
    if (column < 0)
      continue;
    std::string heading;
    if (layout.header)
      heading = messageText(csv::cell(file.records[*layout.header], column), file.charset, 40);
    // Columns count from 0 inside and from 1 in what is reported, as in --columns: column 2 here
    // is told as 3.
    used.push_back(
        {std::string(csv::kRoleNames[static_cast<std::size_t>(role)]), column + 1, heading});
  }
  return used;
}

} // namespace

std::optional<std::string> checkColumnsForm(std::string_view columns) {
  csv::Chosen chosen;
  return csv::parseChoices(columns, chosen);
}

std::optional<std::string> readCsvStatement(std::string_view bytes, std::string_view columns,
                                            Statement &out, std::optional<std::int64_t> closing) {
  // Emptied first, so a refused file leaves nothing of an earlier statement behind.
  out = Statement{};
  csv::Chosen chosen;
  if (auto error = csv::parseChoices(columns, chosen))
    return error;
  csv::CsvFile file;
  csv::Layout layout;
  if (auto error = csv::readFileLayout(bytes, chosen.columns, file, layout))
    return error;
  if (auto error = csv::readLayoutRows(file, layout, {closing, chosen.order}, out))
    return error;
  out.columns = usedColumns(file, layout);
  return std::nullopt;
}

} // namespace pelkora
