#pragma once
// Where a CSV file's lines are: its separator, its header row and the
// column of each role, found from the headings' wordings and what
// --columns chooses; and, where none will do, the refusal in words.

#include "statement/csv_columns.h"
#include "statement/csv_file.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelkora::csv {

// Where the lines are: the column of each role, the first row of data, the
// header row where the file has one, and the fields a row has (the
// header's, or else those most rows have).
struct Layout {
  Columns columns{};
  std::size_t first = 0;
  std::optional<std::size_t> header;
  std::size_t width = 0;
};

// A column of a message: by its number, and its heading where there is one.
std::string columnName(const CsvFile &file, std::optional<std::size_t> header, int column);

// The file read with the separator under which a header row is found, that
// most of its first lines use first; where none gives one, the refusal of
// the one most use.
std::optional<std::string> readFileLayout(std::string_view bytes,
                                          const std::vector<Choice> &choices, CsvFile &file,
                                          Layout &layout);

} // namespace pelkora::csv
