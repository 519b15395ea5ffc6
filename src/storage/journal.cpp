/*
 * Turns a list of journal entries into text and back, accepting only text that is whole.
 * journalText writes a header, a line for each entry and a closing line that holds the count and a
 * checksum over all the bytes before it. parseJournal tells the version by the header, hands each
 * line to parseEntry and returns the entries only once the closing line matches. The take helpers
 * each cut one field off the front of the same view, so their calls must come in the order in
 * which the fields are written.
 */
#include "storage/journal.h"

#include "storage/checksum.h"
#include "storage/links_and_owners.h"
#include "text/decimal.h"
#include "text/hex.h"

#include <cassert>

namespace pelkora {

namespace {

constexpr std::string_view kJournalHeader = "pelkora journal 2\n";
// Must stay as long as kJournalHeader, because parseJournal skips that header's length for both
// versions.
constexpr std::string_view kVersion1Header = "pelkora journal 1\n";

// The tag each step's line begins with.
struct StepTag {
  JournalStep step;
  std::string_view tag;
};
// Read by takeStep and written by tagOf, so both directions agree. No tag may be the beginning of
// another, since the first match wins. The version 1 steps are left out, so a line of version 2
// can't produce them.
constexpr StepTag kStepTags[] = {
    {JournalStep::Put, "put "},
    {JournalStep::Append, "append "},
    {JournalStep::Remove, "remove "},
};

std::string checksumLine(std::string_view body, std::size_t count) {
  return "end " + std::to_string(count) + " " + hexNumber(checksum(body), HexCase::Lower) + "\n";
}

// The next field of `line`, up to its space, taken off the front with the
// space; nothing for an empty field or one with no space after it.
std::optional<std::string_view> takeField(std::string_view &line) {
  const auto space = line.find(' ');
  if (space == 0 || space == std::string_view::npos)
    return std::nullopt;
  const std::string_view field = line.substr(0, space);
  line.remove_prefix(space + 1);
  return field;
}

std::optional<std::uint64_t> takeNumber(std::string_view &line) {
  const auto field = takeField(line);
  // The largest 64-bit number, 18446744073709551615, has 20 digits, so a longer field is refused
  // before it is converted.
  return field && field->size() <= 20 ? decimalNumber<std::uint64_t>(*field) : std::nullopt;
}

// A checksum as the journal writes it: exactly 16 lower-case digits.
std::optional<std::uint64_t> takeChecksum(std::string_view &line) {
  const auto field = takeField(line);
  if (!field || field->size() != 16)
    return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : *field) {
    const int digit = hexDigitValue(c);
    if (digit < 0 || (c >= 'A' && c <= 'F'))
      return std::nullopt;
    // Each digit brings four bits, so 16 digits fill the 64 bits exactly and none is shifted out.
    // The digits "1f" at the end add 1, then 1 * 16 + 15 = 31.
    value = value << 4 | static_cast<std::uint64_t>(digit);
  }
  return value;
}

// The fields of one step after its tag, the path last.
bool parseFields(JournalEntry &entry, std::string_view &line) {
  switch (entry.step) {
  case JournalStep::Put: {
    const auto size = takeNumber(line);
    // The checksum is only looked for once the size was read, so the one test of `sum` below
    // covers both fields.
    const auto sum = size ? takeChecksum(line) : std::nullopt;
    if (!sum)
      return false;
    entry.size = *size;
    entry.sum = *sum;
    return true;
  }
  case JournalStep::Append: {
    const auto at = takeNumber(line);
    const auto hex = at ? takeField(line) : std::nullopt;
    auto bytes = hex ? bytesFromHex(*hex) : std::nullopt;
    if (!bytes)
      return false;
    entry.appendAt = *at;
    entry.bytes = std::move(*bytes);
    return true;
  }
  case JournalStep::Remove:
  case JournalStep::PutTemp:
    return true;
  case JournalStep::AppendTemp: {
    const auto at = takeNumber(line);
    entry.appendAt = at.value_or(0);
    return at.has_value();
  }
  }
  return false;
}

// The step a line of version 1 stands for: a bare path, or one after
// "append " and the length.
bool takeVersion1Step(JournalEntry &entry, std::string_view &line) {
  // A bare path can't be mistaken for the tag: it is written in hexadecimal, and "p" is no
  // hexadecimal digit.
  constexpr std::string_view kAppendTag = "append ";
  entry.step = JournalStep::PutTemp;
  if (line.substr(0, kAppendTag.size()) == kAppendTag) {
    entry.step = JournalStep::AppendTemp;
    line.remove_prefix(kAppendTag.size());
  }
  return true;
}

bool takeStep(JournalEntry &entry, std::string_view &line) {
  for (const StepTag &tag : kStepTags)
    if (line.substr(0, tag.tag.size()) == tag.tag) {
      entry.step = tag.step;
      line.remove_prefix(tag.tag.size());
      return true;
    }
  return false;
}

// One line of a file, without its newline.
std::optional<JournalEntry> parseEntry(std::string_view line, bool version1) {
  JournalEntry entry;
  const bool tagged = version1 ? takeVersion1Step(entry, line) : takeStep(entry, line);
  if (!tagged || !parseFields(entry, line))
    return std::nullopt;
  auto path = bytesFromHex(line);
  // What is left of the line is the path. One whose last part is empty, "." or ".." names no file
  // that a step could replace or remove, and it makes the whole journal unreadable.
  if (!path || !isUsableName(splitPath(*path).base))
    return std::nullopt;
  entry.path = std::move(*path);
  return entry;
}

std::string_view tagOf(JournalStep step) {
  for (const StepTag &tag : kStepTags)
    if (tag.step == step)
      return tag.tag;
  return {};
}

} // namespace

// The step is not set here because a new JournalEntry starts as Put.
JournalEntry putEntry(std::string path, std::string_view bytes) {
  JournalEntry entry;
  entry.path = std::move(path);
  entry.size = bytes.size();
  entry.sum = checksum(bytes);
  return entry;
}

// Each field is followed by a space, which takeField needs to find its end; "Re" added at 2048 to
// a file named "a" gives "append 2048 5265 61". An Append entry needs at least one byte, since an
// empty field is refused on reading.
std::string journalText(const std::vector<JournalEntry> &entries) {
  std::string body(kJournalHeader);
  for (const JournalEntry &entry : entries) {
    body += tagOf(entry.step);
    switch (entry.step) {
    case JournalStep::Put:
      body += std::to_string(entry.size) + " " + hexNumber(entry.sum, HexCase::Lower) + " ";
      break;
    case JournalStep::Append:
      body += std::to_string(entry.appendAt) + " " + hexText(entry.bytes, HexCase::Lower) + " ";
      break;
    case JournalStep::Remove:
      break;
    case JournalStep::PutTemp:
    case JournalStep::AppendTemp:
      assert(!"a version 1 step is never written");
      break;
    }
    body += hexText(entry.path, HexCase::Lower) + "\n";
  }
  return body + checksumLine(body, entries.size());
}

std::optional<std::vector<JournalEntry>> parseJournal(std::string_view text) {
  const bool version1 = text.substr(0, kVersion1Header.size()) == kVersion1Header;
  if (!version1 && text.substr(0, kJournalHeader.size()) != kJournalHeader)
    return std::nullopt;
  std::vector<JournalEntry> entries;
  std::size_t pos = kJournalHeader.size();
  while (pos < text.size()) {
    const auto end = text.find('\n', pos);
    if (end == std::string_view::npos)
      return std::nullopt;
    const std::string_view line = text.substr(pos, end - pos);
    if (line.substr(0, 4) == "end ") {
      // The closing line is built again from what was read and compared as text, which checks the
      // count, the checksum and their spelling at once. Nothing may follow it.
      if (end + 1 != text.size() ||
          text.substr(pos) != checksumLine(text.substr(0, pos), entries.size()))
        return std::nullopt;
      return entries;
    }
    auto entry = parseEntry(line, version1);
    if (!entry)
      return std::nullopt;
    entries.push_back(std::move(*entry));
    pos = end + 1;
  }
  // The text ran out at a line's end without a closing line, so it may have been cut short and its
  // entries are not handed out.
  return std::nullopt;
}

} // namespace pelkora
