#include "storage/journal.h"

#include "storage/checksum.h"
#include "storage/links_and_owners.h"
#include "text/decimal.h"
#include "text/hex.h"

namespace pelkora {

namespace {

constexpr std::string_view kJournalHeader = "pelkora journal 1\n";
constexpr std::string_view kAppendTag = "append ";
std::string checksumLine(std::string_view body, std::size_t count) {
  return "end " + std::to_string(count) + " " + hexNumber(checksum(body), HexCase::Lower) + "\n";
}

// The length and its space, taken off the front of what follows "append "
// in `line`; nullopt when they are not there whole.
std::optional<std::uint64_t> takeAppendLength(std::string_view &line) {
  const auto space = line.find(' ');
  if (space == 0 || space == std::string_view::npos || space > 19)
    return std::nullopt;
  const auto length = decimalNumber<std::uint64_t>(line.substr(0, space));
  if (length)
    line.remove_prefix(space + 1);
  return length;
}

// One line of a file, without its newline.
std::optional<JournalEntry> parseEntry(std::string_view line) {
  std::optional<std::uint64_t> appendAt;
  if (line.substr(0, kAppendTag.size()) == kAppendTag) {
    line.remove_prefix(kAppendTag.size());
    appendAt = takeAppendLength(line);
    if (!appendAt)
      return std::nullopt;
  }
  auto path = bytesFromHex(line);
  if (!path || !isUsableName(splitPath(*path).base))
    return std::nullopt;
  return JournalEntry{std::move(*path), appendAt};
}

} // namespace

std::string journalText(const std::vector<JournalEntry> &entries) {
  std::string body(kJournalHeader);
  for (const JournalEntry &entry : entries) {
    if (entry.appendAt)
      body += std::string(kAppendTag) + std::to_string(*entry.appendAt) + " ";
    body += hexText(entry.path, HexCase::Lower) + "\n";
  }
  return body + checksumLine(body, entries.size());
}

std::optional<std::vector<JournalEntry>> parseJournal(std::string_view text) {
  if (text.substr(0, kJournalHeader.size()) != kJournalHeader)
    return std::nullopt;
  std::vector<JournalEntry> entries;
  std::size_t pos = kJournalHeader.size();
  while (pos < text.size()) {
    const auto end = text.find('\n', pos);
    if (end == std::string_view::npos)
      return std::nullopt;
    const std::string_view line = text.substr(pos, end - pos);
    if (line.substr(0, 4) == "end ") {
      if (end + 1 != text.size() ||
          text.substr(pos) != checksumLine(text.substr(0, pos), entries.size()))
        return std::nullopt;
      return entries;
    }
    auto entry = parseEntry(line);
    if (!entry)
      return std::nullopt;
    entries.push_back(std::move(*entry));
    pos = end + 1;
  }
  return std::nullopt;
}

} // namespace pelkora
