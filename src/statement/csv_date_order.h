#pragma once
// The order of day and month in a CSV file's dates, from the dates
// themselves, --columns, or what the file shows around them.

#include "statement/csv_columns.h"
#include "statement/csv_rows.h"

#include <optional>
#include <string>

namespace pelkora::csv {

// How the order of day and month was settled: by the dates themselves (a
// day above 12, dots; `how` empty), by --columns, or by what the file shows
// around them; not at all where nothing tells.
struct DateReading {
  bool dayFirst = false;
  std::string how;
  bool settled = true;
};

// The lines' dates in the order the file shows, or the refusal of a date
// that is none in it.
std::optional<std::string> settleDates(const RowReading &r, DateOrder given, ReadLines &read,
                                       DateReading &reading);

} // namespace pelkora::csv
