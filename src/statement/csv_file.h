#pragma once
// A CSV file's rows as libcsv parts them, each known by the line it starts
// on, and how a message names a row and quotes its texts.

#include "statement/statement.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelkora::csv {

using Record = std::vector<std::string>;

// The three separators, the one most of the first lines use most first: a
// line or two before the header (an account's name, a period) may use
// another.
std::array<unsigned char, 3> delimitersByUse(std::string_view bytes);

// The file as read: its rows and the line each starts on, the charset of
// its texts, its separator.
struct CsvFile {
  std::vector<Record> records;
  std::vector<std::size_t> lines;
  Charset charset = Charset::Utf8;
  unsigned char delimiter = ',';
  bool byteOrderMark = false;
};

// A text of the file for a message, in quotes.
std::string quoted(const CsvFile &file, std::string_view text, std::size_t maxChars = 40);

// A row of a message, by the line it starts on: "row 7".
std::string rowName(const CsvFile &file, std::size_t index);

// The file's rows as libcsv parts them with this separator, after any byte
// order mark; the reason in words when they cannot all be had. libcsv reads
// strictly: else it would take a quote inside a field for part of it, and
// after one that ends a quoted field it would go on reading the field over
// the rows that follow.
std::optional<std::string> readRecords(std::string_view bytes, unsigned char delimiter,
                                       CsvFile &file);

// A row as the file has it, for a message: its fields between separators.
std::string rowText(const CsvFile &file, const Record &record);

// A record's field trimmed; empty for a column it lacks (or -1, none).
std::string_view cell(const Record &record, int column);

} // namespace pelkora::csv
