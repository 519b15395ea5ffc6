#include "statement/csv_file.h"

#include "statement/csv_dates.h"
#include "statement/csv_words.h"

#include <csv.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pelkora::csv {

namespace {

// The line breaks in a text, each CR LF, LF or CR alone one break, as an
// editor counts its lines.
std::size_t lineBreaks(std::string_view text) {
  std::size_t breaks = 0;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')))
      ++breaks;
  return breaks;
}

// Where the line that starts at `at` ends, after its break.
std::size_t endOfLine(std::string_view bytes, std::size_t at) {
  const std::size_t stop = bytes.find_first_of("\r\n", at);
  if (stop == std::string_view::npos)
    return bytes.size();
  const bool crlf = bytes[stop] == '\r' && stop + 1 < bytes.size() && bytes[stop + 1] == '\n';
  return stop + (crlf ? 2 : 1);
}

// The line `number` of the text (counted from 1), without its break.
std::string_view lineOf(std::string_view bytes, std::size_t number) {
  std::size_t at = 0;
  for (std::size_t line = 1; line < number && at < bytes.size(); ++line)
    at = endOfLine(bytes, at);
  const std::string_view rest = bytes.substr(at);
  return rest.substr(0, rest.find_first_of("\r\n"));
}

struct Collector {
  std::vector<Record> records;
  std::vector<std::size_t> lines; // the line each record starts on
  Record current;
  std::size_t line = 1;    // the line being read
  std::size_t lastEnd = 0; // the line the last record ended on
  bool tooMany = false;
};

void onField(void *field, std::size_t length, void *data) {
  auto &c = *static_cast<Collector *>(data);
  if (!c.tooMany)
    c.current.emplace_back(static_cast<const char *>(field), length);
}

// A record ends on the line being read; it started as many lines before as
// its quoted fields hold breaks.
void onRecord(int, void *data) {
  auto &c = *static_cast<Collector *>(data);
  if (c.records.size() >= kMaxStatementLines) {
    c.tooMany = true;
  } else {
    std::size_t breaks = 0;
    for (const std::string &field : c.current)
      breaks += lineBreaks(field);
    c.lines.push_back(c.line - breaks);
    c.records.push_back(std::move(c.current));
  }
  c.lastEnd = c.line;
  c.current.clear();
}

int isBlankOnly(unsigned char c) {
  return c == ' ';
}

constexpr unsigned char kDelimiters[] = {',', ';', '\t'};

// The separator a line uses most, outside quotes; 0 where it uses none.
unsigned char delimiterOfLine(std::string_view line) {
  std::array<std::size_t, 3> counts{};
  bool quoted = false;
  for (char c : line) {
    if (c == '"')
      quoted = !quoted;
    for (std::size_t d = 0; d < counts.size() && !quoted; ++d)
      counts[d] += static_cast<unsigned char>(c) == kDelimiters[d];
  }
  // A tab before a semicolon before a comma, where a line uses as many.
  std::size_t best = 2;
  for (std::size_t d : {std::size_t{1}, std::size_t{0}})
    if (counts[d] > counts[best])
      best = d;
  return counts[best] > 0 ? kDelimiters[best] : 0;
}

// The first line after `after` that holds more than blanks: where a
// record starts.
std::size_t nextFilledLine(std::string_view bytes, std::size_t after) {
  std::size_t at = 0, line = 1;
  for (; at < bytes.size(); ++line) {
    const std::size_t end = endOfLine(bytes, at);
    if (line > after &&
        bytes.substr(at, end - at).find_first_not_of(" \r\n") != std::string_view::npos)
      return line;
    at = end;
  }
  return line;
}

// Why libcsv stopped, in words: a quote where none can stand (on the line
// read when it stopped), a quoted field still open at the end (from the
// line its record starts on), or no memory.
std::string whyReadingStopped(std::string_view bytes, const CsvFile &file,
                              const Collector &collected, bool atEnd, int status) {
  if (status != CSV_EPARSE)
    return "the CSV reader could not read it (out of memory)";
  if (atEnd)
    return "row " + std::to_string(nextFilledLine(bytes, collected.lastEnd)) +
           ": a quoted field that starts there never closes (a quote too many, or the file is "
           "cut short); correct it in a text editor, or export the file again";
  return "row " + std::to_string(collected.line) + " " +
         quoted(file, lineOf(bytes, collected.line), 60) +
         ": a quote stands inside a field without being doubled (\"\" in a quoted field), so "
         "where its fields end cannot be told; correct it in a text editor, or export the file "
         "again";
}

// A quoted field that runs over a line break into what reads as a row of
// its own: a quote missing where another is one too many has swallowed the
// row, which would be lost without a word. A description written on two
// lines reads as no row.
std::optional<std::string> swallowedRow(const CsvFile &file) {
  for (std::size_t i = 0; i < file.records.size(); ++i)
    for (const std::string &field : file.records[i]) {
      std::string_view rest = field;
      for (std::size_t breaks = 1; lineBreaks(rest) > 0; ++breaks) {
        rest.remove_prefix(endOfLine(rest, 0));
        const std::string_view start =
            trim(rest.substr(0, rest.find(static_cast<char>(file.delimiter))));
        if (looksLikeDate(start, file.charset))
          return rowName(file, i) + ": a quoted field runs on to row " +
                 std::to_string(file.lines[i] + breaks) + " " +
                 quoted(file, rest.substr(0, rest.find_first_of("\r\n")), 60) +
                 ", which reads as a row of its own (a quote missing, or one too many); correct "
                 "it in a text editor, or export the file again";
      }
    }
  return std::nullopt;
}

} // namespace

std::array<unsigned char, 3> delimitersByUse(std::string_view bytes) {
  std::array<std::size_t, 3> votes{};
  std::size_t at = 0;
  for (int lines = 0; lines < 30 && at < bytes.size(); ++lines) {
    const std::size_t end = endOfLine(bytes, at);
    const unsigned char used = delimiterOfLine(bytes.substr(at, end - at));
    for (std::size_t d = 0; d < votes.size(); ++d)
      votes[d] += used == kDelimiters[d];
    at = end;
  }
  std::array<unsigned char, 3> order = {',', ';', '\t'};
  std::stable_sort(order.begin(), order.end(), [&](unsigned char a, unsigned char b) {
    const auto votesOf = [&](unsigned char d) {
      return votes[static_cast<std::size_t>(
          std::find(std::begin(kDelimiters), std::end(kDelimiters), d) - std::begin(kDelimiters))];
    };
    return votesOf(a) > votesOf(b);
  });
  return order;
}

std::string quoted(const CsvFile &file, std::string_view text, std::size_t maxChars) {
  return "\"" + messageText(text, file.charset, maxChars) + "\"";
}

std::string rowName(const CsvFile &file, std::size_t index) {
  return "row " + std::to_string(file.lines[index]);
}

std::optional<std::string> readRecords(std::string_view bytes, unsigned char delimiter,
                                       CsvFile &file) {
  file.byteOrderMark = bytes.substr(0, 3) == "\xEF\xBB\xBF";
  if (file.byteOrderMark)
    bytes.remove_prefix(3);
  file.delimiter = delimiter;
  file.charset = charsetOf(bytes);
  Collector collected;
  csv_parser parser;
  if (csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI) != 0)
    return "cannot start the CSV reader";
  csv_set_delim(&parser, delimiter);
  // Only blanks are trimmed from unquoted fields: a tab may be the separator.
  csv_set_space_func(&parser, isBlankOnly);
  // A line at a time, so that each record is known by the line it starts
  // on, and a file past the limit of lines is refused once it is reached.
  bool stopped = false;
  for (std::size_t at = 0; at < bytes.size() && !stopped && !collected.tooMany;) {
    const std::size_t end = endOfLine(bytes, at);
    stopped =
        csv_parse(&parser, bytes.data() + at, end - at, onField, onRecord, &collected) != end - at;
    if (!stopped && end < bytes.size())
      ++collected.line;
    at = end;
  }
  bool atEnd = false;
  if (!stopped && !collected.tooMany)
    stopped = atEnd = csv_fini(&parser, onField, onRecord, &collected) != 0;
  const int status = csv_error(&parser);
  csv_free(&parser);
  if (collected.tooMany)
    return "it has more than " + std::to_string(kMaxStatementLines) + " lines";
  if (stopped)
    return whyReadingStopped(bytes, file, collected, atEnd, status);
  file.records = std::move(collected.records);
  file.lines = std::move(collected.lines);
  return swallowedRow(file);
}

std::string rowText(const CsvFile &file, const Record &record) {
  std::string text;
  for (const std::string &field : record) {
    if (&field != &record.front())
      text.push_back(static_cast<char>(file.delimiter == '\t' ? ' ' : file.delimiter));
    text += trim(field);
  }
  return quoted(file, text, 60);
}

std::string_view cell(const Record &record, int column) {
  if (column < 0 || static_cast<std::size_t>(column) >= record.size())
    return {};
  return trim(record[static_cast<std::size_t>(column)]);
}

} // namespace pelkora::csv
