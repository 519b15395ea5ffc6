#include "session/session_file.h"

#include "register/amount.h"
#include "register/check_number.h"
#include "storage/checksum.h"
#include "storage/links_and_owners.h"
#include "storage/own_files.h"
#include "storage/whole_files.h"
#include "system/descriptor.h"
#include "text/decimal.h"
#include "text/hex.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <map>

namespace pelkora {

// The session file's text
// -----------------------
//   pelkora session 3
//   written "2026-12-31 09:30"
//   sequence 0
//   next " 103"
//   previous "   500.00"
//   charges "     5.00" "" ""
//   colours 7 0 3 11
//   cursor 0 6 25                       the check page, the cursor's row and column
//   closing " 1,234.56"                 the bank's closing balance typed on the summary
//   statement "jan.csv" 0123456789abcdef  the statement file and its bytes' FNV-1a,
//                                       or "statement" alone for none
//   added 3                             its lines added with Y, by their place
//   charged 4 5                         those added with C
//   unticked 0                          those whose entry was unticked
//   check "%FB" " 101" "     1.00"      one line per counted entry, in order
//   atm "%00" "    10.00"
//   deposit " " "    20.00"
//   end 0123456789abcdef                FNV-1a of everything before this line
//   change 1 "2026-12-31 09:31"         a record of one change, added at the end
//   cursor 0 7 25
//   next " 104"                         the values that changed, each at most once
//   splice check 1 0 1                  a list's stretch from entry 1: 0 entries
//   check " " " 103" "    12.50"          taken out, the 1 that follows put in
//   end fedcba9876543210                FNV-1a of the record from its first line
//
// Texts are quoted; a byte outside printable ASCII, a quote and a percent
// sign are written as %XX, so a field never written (code 0) and the check
// mark (code 251) come back exactly. Lines end with LF only: the file is the
// program's own, never meant to be edited. Each record after the first
// carries the next sequence number; the first one that does not read back
// whole, and everything after it, is passed over.
//
// The first version of the format held the first record alone, with the
// ticked counts ("marked 1 0 0") where the cursor now stands and the records
// kept from over-long data files ("extra check \"...\"") after the entries;
// it is read, without those, as a file of the first record alone. The
// second had no closing balance: its files are read as of none typed; the
// third had no statement: its files are read as of a run without one.
//
// The limits are those of the data files the session stands for, checked by
// the data files' own reading rules: no list longer than its slots, every
// field of its width, a mark a tick, a space or never written, a check
// number and the next number never written or of bytes a data file carries
// as they are, a list's amount never written or as the reader holds one (a
// blank or 0.00 to 99,999.99 in its display form), the previous balance and
// the charges as the reader holds a balance, each colour one its setting
// takes, a closing balance as the summary's B key stores it; and a
// statement's name of at most kMaxStatementNameBytes, its lines by places
// below kMaxSessionStatementLines, each list rising, and no line decided
// without a statement. A record within them is what a run of this program
// can hold and what the data files could have given it; anything else was
// written by something else and the file is not used.

namespace {

constexpr std::string_view kHeaders[] = {"pelkora session 1\n", "pelkora session 2\n",
                                         "pelkora session 3\n", "pelkora session 4\n"};
constexpr std::size_t kHeaderSize = kHeaders[0].size();
constexpr int kVersion = static_cast<int>(std::size(kHeaders));
constexpr std::string_view kEnd = "end ";
// "end " and the checksum's 16 digits on a line.
constexpr std::size_t kEndLineSize = kEnd.size() + 16 + 1;
// Longer than any closing balance the summary stores.
constexpr std::size_t kMaxClosingText = 32;
constexpr std::size_t kMaxWrittenText = 40;
// The largest closing balance the summary takes, in cents.
constexpr std::int64_t kMostClosingCents = [] {
  std::int64_t most = 1;
  for (int digit = 0; digit < kClosingBalanceDigits; ++digit)
    most *= 10;
  return most - 1;
}();
// Past any count of changes a run could make, and short enough that the
// first version's numbers, one more for each change, stay readable.
constexpr std::int64_t kMaxSequence = 999'999'999'999;

void appendQuoted(std::string &out, std::string_view text) {
  out.push_back('"');
  for (const char byte : text) {
    const auto c = static_cast<unsigned char>(byte);
    if (c < 0x20 || c > 0x7e || c == '"' || c == '%') {
      out.push_back('%');
      appendHexByte(out, c, HexCase::Upper);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  out.push_back('"');
}

std::string endLine(std::string_view body) {
  return std::string(kEnd) + hexNumber(checksum(body), HexCase::Lower) + "\n";
}

template <std::size_t W> void appendField(std::string &out, const FixedText<W> &field) {
  out.push_back(' ');
  appendQuoted(out, field.view());
}

// One line taken apart: bare words and quoted texts, decoded.
struct Words {
  std::vector<std::string> items;
  std::vector<bool> quoted;
};

std::optional<Words> splitLine(std::string_view line) {
  Words words;
  std::size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ') {
      ++i;
      continue;
    }
    std::string item;
    if (line[i] == '"') {
      for (++i;; ++i) {
        if (i >= line.size())
          return std::nullopt;
        const char c = line[i];
        if (c == '"')
          break;
        if (c == '%') {
          if (i + 2 >= line.size())
            return std::nullopt;
          const int high = hexDigitValue(line[i + 1]);
          const int low = hexDigitValue(line[i + 2]);
          if (high < 0 || low < 0)
            return std::nullopt;
          item.push_back(static_cast<char>(high * 16 + low));
          i += 2;
        } else if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e) {
          return std::nullopt;
        } else {
          item.push_back(c);
        }
        if (item.size() > kMaxDataFileBytes)
          return std::nullopt;
      }
      ++i;
      words.quoted.push_back(true);
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '"')
        item.push_back(line[i++]);
      words.quoted.push_back(false);
    }
    words.items.push_back(std::move(item));
  }
  return words;
}

// A decimal of at most 18 digits, within the bounds.
std::optional<std::int64_t> number(const std::string &text, std::int64_t low, std::int64_t high) {
  const bool negative = !text.empty() && text[0] == '-';
  if (text.size() - (negative ? 1 : 0) > 18)
    return std::nullopt;
  const auto value = decimalNumber<std::int64_t>(text);
  if (!value || *value < low || *value > high)
    return std::nullopt;
  return value;
}

// A field's exact bytes: code 0 in every one, a field never written (which
// a data file writes blank), or a text the data files take where it
// stands, as `held` tells.
template <std::size_t W>
bool takeField(const std::string &text, bool (*held)(std::string_view), FixedText<W> &field) {
  const bool neverWritten = text == std::string(W, '\0');
  if (text.size() != W || (!neverWritten && !held(text)))
    return false;
  field.store(text);
  return true;
}

// A mark: the tick, a space where one was taken back, or never written.
bool takeMark(const std::string &text, FixedText<1> &mark) {
  if (text.size() != 1 || (text[0] != kCheckMark && text[0] != ' ' && text[0] != '\0'))
    return false;
  mark.store(text);
  return true;
}

// Whether every value after the tag is a quoted text (`quoted`), or every
// one a bare word.
bool valuesAre(const Words &w, bool quoted) {
  return std::all_of(w.quoted.begin() + 1, w.quoted.end(), [&](bool q) { return q == quoted; });
}

// A line of `count` quoted texts after its tag.
bool texts(const Words &w, std::size_t count) {
  return w.items.size() == count + 1 && valuesAre(w, true);
}

// A line of N bare decimals after its tag, each within the bounds.
template <std::size_t N>
bool numbers(const Words &w, std::size_t first, std::int64_t low, std::int64_t high,
             std::array<std::int64_t, N> &out) {
  if (w.items.size() != first + N || !valuesAre(w, false))
    return false;
  for (std::size_t i = 0; i < N; ++i) {
    const auto value = number(w.items[first + i], low, high);
    if (!value)
      return false;
    out[i] = *value;
  }
  return true;
}

// A balance or a charge: as the data files hold the previous balance, which
// the charges, taken from it at a save, must leave readable too.
bool takeBalance(const std::string &text, std::string &into) {
  if (!heldAsBalance(text))
    return false;
  into = text;
  return true;
}

// The lists of entries by the tag their lines carry, in the order the file
// holds them.
struct TaggedEntries {
  const char *tag;
  std::vector<EntryRecord> SessionRegister::*records;
};
constexpr TaggedEntries kTaggedEntries[] = {{"atm", &SessionRegister::atmEntries},
                                            {"deposit", &SessionRegister::deposits}};
// The records a file of the first version kept from over-long data files,
// by the list they came from; read past, never used.
constexpr const char *kKeptListTags[] = {"check", "atm", "deposit"};

// What the lines read so far give.
struct Reading {
  SessionRegister part;
  SessionStamp stamp;
  std::optional<SessionCursor> cursor;
};

// Each kind of line takes its values into what is being read; false when
// they are not those of the format or break its limits.
using TakeLine = bool (*)(const Words &, Reading &);

bool takeWritten(const Words &w, Reading &r) {
  if (!texts(w, 1) || w.items[1].size() > kMaxWrittenText ||
      !std::all_of(w.items[1].begin(), w.items[1].end(),
                   [](char c) { return c >= ' ' && c <= '~'; }))
    return false;
  r.stamp.written = w.items[1];
  return true;
}

bool takeSequence(const Words &w, Reading &r) {
  std::array<std::int64_t, 1> value{};
  if (!numbers(w, 1, 0, kMaxSequence, value))
    return false;
  r.stamp.sequence = static_cast<std::uint64_t>(value[0]);
  return true;
}

bool takeNext(const Words &w, Reading &r) {
  return texts(w, 1) && takeField(w.items[1], carriedAsIs, r.part.nextNumber);
}

bool takePrevious(const Words &w, Reading &r) {
  return texts(w, 1) && takeBalance(w.items[1], r.part.previousBalance);
}

bool takeCharges(const Words &w, Reading &r) {
  return texts(w, 3) && takeBalance(w.items[1], r.part.serviceCharge) &&
         takeBalance(w.items[2], r.part.miscellaneousCharge) &&
         takeBalance(w.items[3], r.part.automaticWithdrawal);
}

bool takeColours(const Words &w, Reading &r) {
  std::array<std::int64_t, std::size(kColourSlots)> v{};
  if (!numbers(w, 1, 0, 15, v))
    return false;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (v[i] > kColourSlots[i].max)
      return false;
    r.part.colours.*kColourSlots[i].member = static_cast<std::int32_t>(v[i]);
  }
  return true;
}

// The first version's ticked counts, which the marks give again.
bool takeMarked(const Words &w, Reading &) {
  std::array<std::int64_t, 3> v{};
  return numbers(w, 1, 0, INT32_MAX, v);
}

// None typed, or what the summary's B key stores: the display form of an
// amount of its digits, either sign.
bool takeClosing(const Words &w, Reading &r) {
  if (!texts(w, 1))
    return false;
  const std::string &text = w.items[1];
  if (!text.empty()) {
    if (text.size() > kMaxClosingText)
      return false;
    const std::int64_t cents = amountValue(text);
    if (cents > kMostClosingCents || cents < -kMostClosingCents || formatCents(cents) != text)
      return false;
  }
  r.part.closingBalance = text;
  return true;
}

// A place on the screen; whether the lists have a field there is the
// screen's to tell when it is used.
bool takeCursor(const Words &w, Reading &r) {
  std::array<std::int64_t, 3> v{};
  if (!numbers(w, 1, 0, kMaxChecks, v) || v[0] >= kMaxChecks || v[1] > 25 || v[2] > 80)
    return false;
  r.cursor = SessionCursor{static_cast<std::int32_t>(v[0]), static_cast<std::int32_t>(v[1]),
                           static_cast<std::int32_t>(v[2])};
  return true;
}

// None, or a file's name and the checksum of its bytes in 16 digits.
bool takeStatement(const Words &w, Reading &r) {
  SessionStatement &st = r.part.statement;
  if (w.items.size() == 1) {
    st.file.clear();
    st.checksum = 0;
    return true;
  }
  if (w.items.size() != 3 || !w.quoted[1] || w.quoted[2] || w.items[1].empty() ||
      w.items[1].size() > kMaxStatementNameBytes || w.items[1].find('\0') != std::string::npos ||
      w.items[2].size() != 16)
    return false;
  std::uint64_t checksum = 0;
  for (const char c : w.items[2])
    checksum = checksum * 16 + static_cast<std::uint64_t>(std::max(0, hexDigitValue(c)));
  // Its digits exactly as they are written.
  if (hexNumber(checksum, HexCase::Lower) != w.items[2])
    return false;
  st.file = w.items[1];
  st.checksum = checksum;
  return true;
}

// A statement's lines by their places, rising.
bool takeLines(const Words &w, std::vector<std::uint32_t> &into) {
  if (w.items.size() > kMaxSessionStatementLines + 1 || !valuesAre(w, false))
    return false;
  std::vector<std::uint32_t> lines;
  for (std::size_t i = 1; i < w.items.size(); ++i) {
    const auto value = number(w.items[i], 0, kMaxSessionStatementLines - 1);
    if (!value || (!lines.empty() && *value <= lines.back()))
      return false;
    lines.push_back(static_cast<std::uint32_t>(*value));
  }
  into = std::move(lines);
  return true;
}

bool takeAdded(const Words &w, Reading &r) {
  return takeLines(w, r.part.statement.added);
}
bool takeCharged(const Words &w, Reading &r) {
  return takeLines(w, r.part.statement.charged);
}
bool takeUnticked(const Words &w, Reading &r) {
  return takeLines(w, r.part.statement.unticked);
}

bool readCheck(const Words &w, CheckRecord &record) {
  return texts(w, 3) && takeMark(w.items[1], record.mark) &&
         takeField(w.items[2], carriedAsIs, record.number) &&
         takeField(w.items[3], heldAsListAmount, record.amount);
}

bool readEntry(const Words &w, EntryRecord &record) {
  return texts(w, 2) && takeMark(w.items[1], record.mark) &&
         takeField(w.items[2], heldAsListAmount, record.amount);
}

bool takeCheck(const Words &w, Reading &r) {
  CheckRecord record;
  if (r.part.checks.size() >= kMaxChecks || !readCheck(w, record))
    return false;
  r.part.checks.push_back(record);
  return true;
}

// A line of the list kTaggedEntries[List].
template <std::size_t List> bool takeEntry(const Words &w, Reading &r) {
  std::vector<EntryRecord> &list = r.part.*kTaggedEntries[List].records;
  EntryRecord record;
  if (list.size() >= kMaxEntries || !readEntry(w, record))
    return false;
  list.push_back(record);
  return true;
}

bool takeKept(const Words &w, Reading &) {
  return w.items.size() == 3 && !w.quoted[1] && w.quoted[2] &&
         std::any_of(std::begin(kKeptListTags), std::end(kKeptListTags),
                     [&](const char *tag) { return w.items[1] == tag; });
}

struct LineKind {
  const char *tag;
  TakeLine take;
};

// The header's lines of each version come once each, in this order, before
// any entry: the first version's, and this version's, of which the second
// has all up to the cursor and the third all up to the closing balance.
constexpr LineKind kFirstHeader[] = {{"written", takeWritten}, {"sequence", takeSequence},
                                     {"next", takeNext},       {"previous", takePrevious},
                                     {"charges", takeCharges}, {"colours", takeColours},
                                     {"marked", takeMarked}};
constexpr LineKind kHeader[] = {
    {"written", takeWritten},   {"sequence", takeSequence}, {"next", takeNext},
    {"previous", takePrevious}, {"charges", takeCharges},   {"colours", takeColours},
    {"cursor", takeCursor},     {"closing", takeClosing},   {"statement", takeStatement},
    {"added", takeAdded},       {"charged", takeCharged},   {"unticked", takeUnticked}};
// The lines of kHeader the second and the third version have.
constexpr std::size_t kSecondHeaderLines = 7, kThirdHeaderLines = 8;
// The entries' lines follow, any number of each, in any order.
constexpr LineKind kEntryLines[] = {{"check", takeCheck},
                                    {kTaggedEntries[0].tag, takeEntry<0>},
                                    {kTaggedEntries[1].tag, takeEntry<1>}};
// The header's lines of a version.
struct HeaderLines {
  const LineKind *lines;
  std::size_t count;
};
HeaderLines headerOf(int version) {
  if (version == 1)
    return {kFirstHeader, std::size(kFirstHeader)};
  return {kHeader, version == 2   ? kSecondHeaderLines
                   : version == 3 ? kThirdHeaderLines
                                  : std::size(kHeader)};
}
// The values a record of a change may name, each at most once, are its
// version's header lines after these two, the moment and the sequence,
// which its first line carries.
constexpr std::size_t kNotChanged = 2;

// Each line of `bytes` taken apart and handed to `take`; false at the first
// that is not a line of the format or that `take` refuses.
template <typename Take> bool eachLine(std::string_view bytes, Take take) {
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const auto end = std::min(bytes.find('\n', pos), bytes.size());
    const auto words = splitLine(bytes.substr(pos, end - pos));
    if (!words || words->items.empty() || words->quoted[0] || !take(*words))
      return false;
    pos = end + 1;
  }
  return true;
}

// The lines of a file's first record, after its header line, into `r`.
bool readFirstRecord(std::string_view lines, int version, Reading &r) {
  const HeaderLines header = headerOf(version);
  std::size_t expected = 0;
  const bool whole = eachLine(lines, [&](const Words &w) {
    if (expected < header.count) {
      const LineKind &kind = header.lines[expected++];
      return w.items[0] == kind.tag && kind.take(w, r);
    }
    for (const LineKind &kind : kEntryLines)
      if (w.items[0] == kind.tag)
        return kind.take(w, r);
    return version == 1 && w.items[0] == "extra" && takeKept(w, r);
  });
  return whole && expected == header.count;
}

// The list a splice line names.
struct SplicedList {
  const char *tag;
  std::size_t capacity;
};
constexpr SplicedList kSplicedLists[] = {{"check", kMaxChecks},
                                         {kTaggedEntries[0].tag, kMaxEntries},
                                         {kTaggedEntries[1].tag, kMaxEntries}};

// A stretch of one list replaced: `removed` entries from `at` taken out and
// the records that follow put in their place.
template <typename Record> struct Splice {
  std::size_t at = 0, removed = 0, added = 0;
  std::vector<Record> records;
};

template <typename Record>
bool applySplice(std::vector<Record> &list, Splice<Record> &splice, std::size_t capacity) {
  if (splice.at > list.size() || splice.removed > list.size() - splice.at ||
      list.size() - splice.removed + splice.records.size() > capacity)
    return false;
  const auto at = list.begin() + static_cast<std::ptrdiff_t>(splice.at);
  list.erase(at, at + static_cast<std::ptrdiff_t>(splice.removed));
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(splice.at), splice.records.begin(),
              splice.records.end());
  return true;
}

// The lines of one record of a change, after its first, applied to `r`.
// Each value at most once; each splice's records follow its line, exactly
// as many as it says.
class ChangeReader {
public:
  ChangeReader(Reading &r, int version) : r_(r), header_(headerOf(version)) {}

  bool take(const Words &w) {
    if (list_ >= 0)
      return takeRecord(w);
    if (w.items[0] == "splice")
      return startSplice(w);
    for (std::size_t i = kNotChanged; i < header_.count; ++i)
      if (w.items[0] == header_.lines[i].tag) {
        if (seen_[i])
          return false;
        seen_[i] = true;
        return header_.lines[i].take(w, r_);
      }
    return false;
  }
  // Every splice has had all its records.
  bool complete() const { return list_ < 0; }

private:
  bool startSplice(const Words &w) {
    std::array<std::int64_t, 3> v{};
    if (w.items.size() != 5 || w.quoted[1] || !numbers(w, 2, 0, kMaxChecks, v))
      return false;
    for (std::size_t i = 0; i < std::size(kSplicedLists); ++i)
      if (w.items[1] == kSplicedLists[i].tag) {
        list_ = static_cast<int>(i);
        checks_ = {static_cast<std::size_t>(v[0]),
                   static_cast<std::size_t>(v[1]),
                   static_cast<std::size_t>(v[2]),
                   {}};
        entries_ = {checks_.at, checks_.removed, checks_.added, {}};
        return v[2] > static_cast<std::int64_t>(kSplicedLists[i].capacity) ? false : finishIfDone();
      }
    return false;
  }

  bool takeRecord(const Words &w) {
    if (w.items[0] != kSplicedLists[list_].tag)
      return false;
    if (list_ == 0) {
      CheckRecord record;
      if (!readCheck(w, record))
        return false;
      checks_.records.push_back(record);
    } else {
      EntryRecord record;
      if (!readEntry(w, record))
        return false;
      entries_.records.push_back(record);
    }
    return finishIfDone();
  }

  // Applies the splice once its last record is read.
  bool finishIfDone() {
    const std::size_t capacity = kSplicedLists[list_].capacity;
    bool applied = true;
    if (list_ == 0) {
      if (checks_.records.size() < checks_.added)
        return true;
      applied = applySplice(r_.part.checks, checks_, capacity);
    } else {
      if (entries_.records.size() < entries_.added)
        return true;
      applied = applySplice(r_.part.*kTaggedEntries[list_ - 1].records, entries_, capacity);
    }
    list_ = -1;
    return applied;
  }

  Reading &r_;
  HeaderLines header_;
  std::array<bool, std::size(kHeader)> seen_{};
  int list_ = -1;
  Splice<CheckRecord> checks_;
  Splice<EntryRecord> entries_;
};

// Where the end line of the record that starts at `from` begins; npos for
// none, a record cut short.
std::size_t endLineOf(std::string_view bytes, std::size_t from) {
  if (bytes.substr(from, kEnd.size()) == kEnd)
    return from;
  const auto at = bytes.find(std::string("\n") + std::string(kEnd), from);
  return at == std::string_view::npos ? at : at + 1;
}

// Whether the record [from, end) is closed by its checksum at `end`.
bool closedWhole(std::string_view bytes, std::size_t from, std::size_t end) {
  return bytes.substr(end, kEndLineSize) == endLine(bytes.substr(from, end - from));
}

enum class Record { Taken, CutShort, Refused };

// The record of a change at `from` applied to `r`, `next` past its end.
Record takeChange(std::string_view bytes, std::size_t from, int version, Reading &r,
                  std::size_t &next) {
  const std::size_t end = endLineOf(bytes, from);
  if (end == std::string_view::npos || !closedWhole(bytes, from, end))
    return Record::CutShort;
  next = end + kEndLineSize;
  const std::string_view lines = bytes.substr(from, end - from);
  const auto firstEnd = lines.find('\n');
  const auto first = splitLine(lines.substr(0, firstEnd));
  if (!first || first->items.size() != 3 || first->items[0] != "change" || first->quoted[0] ||
      first->quoted[1])
    return Record::Refused;
  const auto value = number(first->items[1], 0, kMaxSequence);
  if (!value)
    return Record::Refused;
  const auto sequence = static_cast<std::uint64_t>(*value);
  // A whole record out of turn is no part of this file's run of changes (an
  // earlier one a failed write left behind): it ends the file as one cut
  // short does.
  if (sequence != r.stamp.sequence + 1)
    return Record::CutShort;
  // Applied where it stands: a record refused refuses the whole file, so
  // what it has changed by then is never used.
  const Words written{{"written", first->items[2]}, {false, first->quoted[2]}};
  if (!takeWritten(written, r))
    return Record::Refused;
  r.stamp.sequence = sequence;
  ChangeReader reader(r, version);
  if (!eachLine(lines.substr(firstEnd + 1), [&](const Words &w) { return reader.take(w); }) ||
      !reader.complete())
    return Record::Refused;
  return Record::Taken;
}

// The first version: one record, its checksum on the file's last line.
ParsedSession parseFirstVersion(std::string_view bytes) {
  ParsedSession parsed;
  parsed.version = 1;
  const auto last = bytes.rfind(kEnd, bytes.size() >= kEnd.size() ? bytes.size() - kEnd.size() : 0);
  if (last == std::string_view::npos || last <= kHeaderSize || bytes[last - 1] != '\n' ||
      bytes.substr(last) != endLine(bytes.substr(0, last)))
    return parsed;
  Reading r;
  if (!readFirstRecord(bytes.substr(kHeaderSize, last - kHeaderSize - 1), 1, r))
    return parsed;
  parsed.status = ParsedSession::Status::Valid;
  parsed.part = std::move(r.part);
  parsed.stamp = std::move(r.stamp);
  return parsed;
}

// The later versions: a first record, then the records of the changes.
ParsedSession parseChangedVersion(std::string_view bytes, int version) {
  ParsedSession parsed;
  parsed.version = version;
  const std::size_t end = endLineOf(bytes, kHeaderSize);
  if (end == std::string_view::npos || end == kHeaderSize || !closedWhole(bytes, 0, end))
    return parsed;
  Reading r;
  if (!readFirstRecord(bytes.substr(kHeaderSize, end - kHeaderSize - 1), version, r) ||
      r.stamp.sequence != 0)
    return parsed;
  for (std::size_t pos = end + kEndLineSize; pos < bytes.size();) {
    const Record record = takeChange(bytes, pos, version, r, pos);
    if (record == Record::CutShort)
      break;
    if (record == Record::Refused)
      return parsed;
  }
  // Lines are decided about only in a run with a statement.
  const SessionStatement &st = r.part.statement;
  if (st.file.empty() && !(st.added.empty() && st.charged.empty() && st.unticked.empty()))
    return parsed;
  parsed.status = ParsedSession::Status::Valid;
  parsed.part = std::move(r.part);
  parsed.stamp = std::move(r.stamp);
  parsed.cursor = r.cursor;
  return parsed;
}

void appendHeaderValues(std::string &out, const SessionRegister &part) {
  out += "next";
  appendField(out, part.nextNumber);
  out += "\nprevious ";
  appendQuoted(out, part.previousBalance);
  out += "\n";
}

void appendCharges(std::string &out, const SessionRegister &part) {
  out += "charges";
  for (const std::string *charge :
       {&part.serviceCharge, &part.miscellaneousCharge, &part.automaticWithdrawal}) {
    out.push_back(' ');
    appendQuoted(out, *charge);
  }
  out.push_back('\n');
}

void appendColours(std::string &out, const ColourSettings &c) {
  out += "colours " + std::to_string(c.background) + " " + std::to_string(c.foreground) + " " +
         std::to_string(c.cursor) + " " + std::to_string(c.border) + "\n";
}

void appendCursor(std::string &out, const SessionCursor &c) {
  out += "cursor " + std::to_string(c.page) + " " + std::to_string(c.row) + " " +
         std::to_string(c.column) + "\n";
}

void appendClosing(std::string &out, const std::string &closing) {
  out += "closing ";
  appendQuoted(out, closing);
  out.push_back('\n');
}

void appendLines(std::string &out, const char *tag, const std::vector<std::uint32_t> &lines) {
  out += tag;
  for (const std::uint32_t line : lines)
    out += " " + std::to_string(line);
  out.push_back('\n');
}

// The statement's lines that changed from `before` (all of them where
// there is no `before`).
void appendStatement(std::string &out, const SessionStatement &after,
                     const SessionStatement *before = nullptr) {
  if (!before || before->file != after.file || before->checksum != after.checksum) {
    out += "statement";
    if (!after.file.empty()) {
      out.push_back(' ');
      appendQuoted(out, after.file);
      out += " " + hexNumber(after.checksum, HexCase::Lower);
    }
    out.push_back('\n');
  }
  if (!before || before->added != after.added)
    appendLines(out, "added", after.added);
  if (!before || before->charged != after.charged)
    appendLines(out, "charged", after.charged);
  if (!before || before->unticked != after.unticked)
    appendLines(out, "unticked", after.unticked);
}

void appendRecord(std::string &out, const CheckRecord &check) {
  out += "check";
  appendField(out, check.mark);
  appendField(out, check.number);
  appendField(out, check.amount);
  out.push_back('\n');
}

void appendRecord(std::string &out, const char *tag, const EntryRecord &entry) {
  out += tag;
  appendField(out, entry.mark);
  appendField(out, entry.amount);
  out.push_back('\n');
}

// The stretch of `after` that differs from `before`, as a splice line and
// its records; nothing where the lists are equal.
template <typename Record, typename Append>
void appendSplice(std::string &out, const char *tag, const std::vector<Record> &before,
                  const std::vector<Record> &after, Append append) {
  if (before == after)
    return;
  std::size_t head = 0;
  while (head < before.size() && head < after.size() && before[head] == after[head])
    ++head;
  std::size_t tail = 0;
  while (tail < before.size() - head && tail < after.size() - head &&
         before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
    ++tail;
  const std::size_t added = after.size() - head - tail;
  out += std::string("splice ") + tag + " " + std::to_string(head) + " " +
         std::to_string(before.size() - head - tail) + " " + std::to_string(added) + "\n";
  for (std::size_t i = head; i < head + added; ++i)
    append(out, after[i]);
}

std::string plural(int count, const char *one, const char *many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Those of `ours` that have no equal in `theirs`, each of theirs matching
// once; with `matched`, those that have one, in their order.
template <typename Record, typename Key>
std::vector<Record> unmatched(const std::vector<Record> &ours, const std::vector<Record> &theirs,
                              Key key, std::vector<std::string> *matched = nullptr) {
  std::map<std::string, int> left;
  for (const Record &record : theirs)
    ++left[key(record)];
  std::vector<Record> alone;
  for (const Record &record : ours) {
    auto found = left.find(key(record));
    if (found == left.end() || found->second == 0) {
      alone.push_back(record);
    } else {
      --found->second;
      if (matched)
        matched->push_back(key(record));
    }
  }
  return alone;
}

// Whether the entries the two lists have in common stand in another order.
template <typename Record, typename Key>
bool reordered(const std::vector<Record> &ours, const std::vector<Record> &theirs, Key key) {
  std::vector<std::string> inOurs, inTheirs;
  unmatched(ours, theirs, key, &inOurs);
  unmatched(theirs, ours, key, &inTheirs);
  return inOurs != inTheirs;
}

// How many of the checks the files have and the session lacks are one the
// session has changed: a check that kept its number, or else its amount,
// each paired once. The others were deleted.
int changedChecks(std::vector<CheckRecord> gone, std::vector<CheckRecord> added) {
  int changed = 0;
  const auto pairOff = [&](auto field) {
    for (auto g = gone.begin(); g != gone.end();) {
      const auto a = std::find_if(added.begin(), added.end(),
                                  [&](const CheckRecord &r) { return r.*field == (*g).*field; });
      if (a == added.end()) {
        ++g;
        continue;
      }
      added.erase(a);
      g = gone.erase(g);
      ++changed;
    }
  };
  pairOff(&CheckRecord::number);
  pairOff(&CheckRecord::amount);
  return changed;
}

int ticks(const SessionRegister &part) {
  int count = 0;
  for (const CheckRecord &check : part.checks)
    count += isMarked(check.mark);
  for (const auto *list : {&part.atmEntries, &part.deposits})
    for (const EntryRecord &entry : *list)
      count += isMarked(entry.mark);
  return count;
}

// Whether the session's next number is one of its own: neither the files'
// nor the one after its last numbered check, which each check typed in
// proposes, so that it would go unnamed among the checks.
bool nextNumberOfItsOwn(const SessionRegister &session, const SessionRegister &files) {
  if (session.nextNumber == files.nextNumber)
    return false;
  const int next = checkNumberValue(session.nextNumber.view());
  for (auto check = session.checks.rbegin(); check != session.checks.rend(); ++check)
    if (const int last = checkNumberValue(check->number.view()); last > 0)
      return next != numberAfter(last);
  return true;
}

std::string inWords(const std::vector<std::string> &items) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i)
    text += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
  return text;
}

bool isBlankText(std::string_view text) {
  return text.find_first_not_of(' ') == std::string_view::npos;
}

// The part as sameWork compares it: every unticked mark a space, every
// value of the Other panel that is blank or worth nothing none (a save
// counts them by their value alone, and writes the same files for .00 as
// for a blank), and a blank closing balance none (.00 typed there is a
// balance to compare with).
SessionRegister workForm(SessionRegister part) {
  const auto blank = [](auto &records) {
    for (auto &record : records)
      if (record.mark[0] == '\0')
        record.mark.store(" ");
  };
  blank(part.checks);
  blank(part.atmEntries);
  blank(part.deposits);
  for (std::string *value : {&part.previousBalance, &part.serviceCharge, &part.miscellaneousCharge,
                             &part.automaticWithdrawal})
    if (amountValue(*value) == 0)
      value->clear();
  if (isBlankText(part.closingBalance))
    part.closingBalance.clear();
  // The file alone is no work: what was decided about its lines is.
  const SessionStatement &st = part.statement;
  if (st.added.empty() && st.charged.empty() && st.unticked.empty())
    part.statement = {};
  return part;
}

template <typename Record> std::int32_t markedIn(const std::vector<Record> &records) {
  return static_cast<std::int32_t>(std::count_if(records.begin(), records.end(),
                                                 [](const Record &r) { return isMarked(r.mark); }));
}

} // namespace

SessionRegister sessionPart(const RegisterData &reg) {
  SessionRegister part;
  const int checks = std::clamp(reg.checkCount, 0, kMaxChecks);
  part.checks.assign(reg.checks.begin(), reg.checks.begin() + checks);
  part.atmEntries.assign(reg.atmEntries.begin(),
                         reg.atmEntries.begin() + std::clamp(reg.atmCount, 0, kMaxEntries));
  part.deposits.assign(reg.deposits.begin(),
                       reg.deposits.begin() + std::clamp(reg.depositCount, 0, kMaxEntries));
  part.nextNumber = reg.checks[static_cast<std::size_t>(checks)].number;
  part.previousBalance = reg.previousBalance;
  part.serviceCharge = reg.serviceCharge;
  part.miscellaneousCharge = reg.miscellaneousCharge;
  part.automaticWithdrawal = reg.automaticWithdrawal;
  part.colours = reg.colours;
  part.closingBalance = reg.closingBalance;
  return part;
}

bool sameWork(const SessionRegister &a, const SessionRegister &b) {
  // Compared whole, as ==, so that a field added to the part is compared
  // here too without being named.
  return a == b || workForm(a) == workForm(b);
}

RegisterData registerFromSession(const SessionRegister &part, const RegisterData &files) {
  RegisterData reg = startRegister();
  std::copy(part.checks.begin(), part.checks.end(), reg.checks.begin());
  reg.checkCount = static_cast<std::int32_t>(part.checks.size());
  std::copy(part.atmEntries.begin(), part.atmEntries.end(), reg.atmEntries.begin());
  reg.atmCount = static_cast<std::int32_t>(part.atmEntries.size());
  std::copy(part.deposits.begin(), part.deposits.end(), reg.deposits.begin());
  reg.depositCount = static_cast<std::int32_t>(part.deposits.size());
  reg.checks[part.checks.size()].number = part.nextNumber;
  reg.savedNextNumber = part.nextNumber.text();
  reg.previousBalance = part.previousBalance;
  reg.serviceCharge = part.serviceCharge;
  reg.miscellaneousCharge = part.miscellaneousCharge;
  reg.automaticWithdrawal = part.automaticWithdrawal;
  reg.colours = part.colours;
  reg.closingBalance = part.closingBalance;
  reg.markedCheckCount = markedIn(part.checks);
  reg.markedAtmCount = markedIn(part.atmEntries);
  reg.markedDepositCount = markedIn(part.deposits);
  reg.extraCheckLines = files.extraCheckLines;
  reg.extraAtmLines = files.extraAtmLines;
  reg.extraDepositLines = files.extraDepositLines;
  return reg;
}

SessionCursor cursorOf(const RegisterData &reg) {
  return {reg.checkPageStart, reg.cursorRow, reg.cursorColumn};
}

std::string sessionText(const SessionRegister &part, const SessionStamp &stamp,
                        const SessionCursor &cursor) {
  std::string out(kHeaders[kVersion - 1]);
  out += "written ";
  appendQuoted(out, stamp.written);
  out += "\nsequence " + std::to_string(stamp.sequence) + "\n";
  appendHeaderValues(out, part);
  appendCharges(out, part);
  appendColours(out, part.colours);
  appendCursor(out, cursor);
  appendClosing(out, part.closingBalance);
  appendStatement(out, part.statement);
  for (const CheckRecord &check : part.checks)
    appendRecord(out, check);
  for (const TaggedEntries &list : kTaggedEntries)
    for (const EntryRecord &entry : part.*list.records)
      appendRecord(out, list.tag, entry);
  return out + endLine(out);
}

std::string changeText(const SessionRegister &before, const SessionRegister &after,
                       const SessionStamp &stamp, const SessionCursor &cursor) {
  std::string out = "change " + std::to_string(stamp.sequence) + " ";
  appendQuoted(out, stamp.written);
  out.push_back('\n');
  appendCursor(out, cursor);
  if (!(before.nextNumber == after.nextNumber)) {
    out += "next";
    appendField(out, after.nextNumber);
    out.push_back('\n');
  }
  if (before.previousBalance != after.previousBalance) {
    out += "previous ";
    appendQuoted(out, after.previousBalance);
    out.push_back('\n');
  }
  if (before.serviceCharge != after.serviceCharge ||
      before.miscellaneousCharge != after.miscellaneousCharge ||
      before.automaticWithdrawal != after.automaticWithdrawal)
    appendCharges(out, after);
  if (!(before.colours == after.colours))
    appendColours(out, after.colours);
  if (before.closingBalance != after.closingBalance)
    appendClosing(out, after.closingBalance);
  appendStatement(out, after.statement, &before.statement);
  appendSplice(out, "check", before.checks, after.checks,
               [](std::string &o, const CheckRecord &r) { appendRecord(o, r); });
  for (const TaggedEntries &list : kTaggedEntries)
    appendSplice(out, list.tag, before.*list.records, after.*list.records,
                 [&](std::string &o, const EntryRecord &r) { appendRecord(o, list.tag, r); });
  return out + endLine(out);
}

ParsedSession parseSession(std::string_view bytes) {
  for (std::size_t v = 0; v < std::size(kHeaders); ++v)
    if (bytes.substr(0, kHeaderSize) == kHeaders[v])
      return v == 0 ? parseFirstVersion(bytes)
                    : parseChangedVersion(bytes, static_cast<int>(v) + 1);
  // Neither another program's file nor another version's is damaged, but
  // neither is trusted.
  ParsedSession parsed;
  parsed.status = ParsedSession::Status::Foreign;
  return parsed;
}

FoundSession findSession(const std::filesystem::path &dir, FileOps &ops) {
  FoundSession found;
  bool anyDamaged = false;
  for (const char *name : {kSessionFile, kSessionLatestFile}) {
    FileRead read = readWholeFile(dir, name, kMaxSessionBytes, ops);
    if (read.status != ReadStatus::Missing)
      found.names.emplace_back(name);
    if (read.status == ReadStatus::Missing ||
        (read.status == ReadStatus::Read && read.bytes.empty()))
      continue;
    if (read.status == ReadStatus::Refused && !read.tooLarge) {
      // Not to be set aside or written over: it may hold the work.
      found.kind = FoundSession::Kind::Unreadable;
      found.why = describe(read.error);
      return found;
    }
    // A regular file too large to be a session is none this program wrote:
    // damaged, or another program's, as one that does not parse.
    ParsedSession parsed;
    if (!read.tooLarge)
      parsed = parseSession(read.bytes);
    if (parsed.status != ParsedSession::Status::Valid) {
      // A latest file torn by a power cut is expected beside a whole flushed
      // one; it only counts as damaged when nothing whole is left.
      if (!anyDamaged && found.kind != FoundSession::Kind::Valid) {
        found.bytes = std::move(read.bytes);
        found.tooLarge = read.tooLarge ? name : "";
        found.why = read.tooLarge ? describe(read.error)
                    : parsed.status == ParsedSession::Status::Foreign
                        ? "not a session file of this version of Pelkora"
                        : "damaged";
      }
      anyDamaged = true;
      continue;
    }
    // A file of this version was written by a later run than any of the
    // first version's beside it; between two of those the sequence tells.
    const auto order = [](const ParsedSession &p) {
      return std::pair(p.version, p.version == 1 ? p.stamp.sequence : 0);
    };
    if (found.kind != FoundSession::Kind::Valid || order(parsed) > order(found.session)) {
      found.kind = FoundSession::Kind::Valid;
      found.session = std::move(parsed);
      found.bytes = std::move(read.bytes);
      found.tooLarge.clear();
    }
  }
  if (found.kind == FoundSession::Kind::None && anyDamaged)
    found.kind = FoundSession::Kind::Damaged;
  return found;
}

void syncSessionFiles(const std::filesystem::path &dir, FileOps &ops) {
  const Fd dataDir = openDataDir(dir, ops);
  Fd folder;
  if (!dataDir.valid() || openOwnFolder(dataDir.get(), splitPath(kSessionFile).dir, ops, folder))
    return;
  for (const char *name : {kSessionFile, kSessionLatestFile}) {
    const Fd file(ops, ops.openAt(folder.get(), splitPath(name).base.c_str(),
                                  O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0));
    if (file.valid())
      ops.dataSync(file.get());
  }
  syncDirectory(ops, folder.get());
}

std::optional<FileError> setSessionAside(const std::filesystem::path &dir, std::string_view bytes,
                                         const std::string &name, FileOps &ops) {
  if (auto error = replaceOneFile(dir, name, bytes, ops, true))
    return error;
  removeSessionFiles(dir, ops);
  return std::nullopt;
}

std::optional<FileError> setDamagedSessionAside(const std::filesystem::path &dir,
                                                const FoundSession &found, FileOps &ops) {
  if (found.tooLarge.empty())
    return setSessionAside(dir, found.bytes, kSessionDamagedFile, ops);
  if (auto error = renameOwnFile(dir, found.tooLarge, kSessionDamagedFile, ops))
    return error;
  removeSessionFiles(dir, ops);
  return std::nullopt;
}

void removeSessionFiles(const std::filesystem::path &dir, FileOps &ops) {
  removeOwnFiles(dir, {kSessionLatestFile, kSessionFile}, false, ops);
}

void removeEmptySessionFiles(const std::filesystem::path &dir, FileOps &ops) {
  removeOwnFiles(dir, {kSessionLatestFile, kSessionFile, kKeptSessionFile}, true, ops);
}

std::string unsavedWork(const SessionRegister &session, const SessionRegister &files) {
  const auto checkKey = [](const CheckRecord &r) { return r.number.text() + r.amount.text(); };
  const auto entryKey = [](const EntryRecord &r) { return r.amount.text(); };
  struct Counted {
    int added, deleted;
    const char *one, *many;
  };
  const std::vector<CheckRecord> checksAdded = unmatched(session.checks, files.checks, checkKey),
                                 checksGone = unmatched(files.checks, session.checks, checkKey);
  // A withdrawal or a deposit is its amount alone: one whose amount changed
  // and one deleted beside one added look the same, and count as the entry
  // it now is.
  const auto entries = [&](const std::vector<EntryRecord> &now, const std::vector<EntryRecord> &was,
                           const char *one, const char *many) {
    const int added = static_cast<int>(unmatched(now, was, entryKey).size());
    const int gone = static_cast<int>(unmatched(was, now, entryKey).size());
    return Counted{added, std::max(0, gone - added), one, many};
  };
  const Counted lists[] = {
      {static_cast<int>(checksAdded.size()),
       static_cast<int>(checksGone.size()) - changedChecks(checksGone, checksAdded), "check",
       "checks"},
      entries(session.atmEntries, files.atmEntries, "ATM withdrawal", "ATM withdrawals"),
      entries(session.deposits, files.deposits, "deposit", "deposits"),
  };
  std::vector<std::string> items;
  int deletions = 0;
  for (const Counted &list : lists) {
    if (list.added > 0)
      items.push_back(plural(list.added, list.one, list.many));
    deletions += list.deleted;
  }
  if (deletions > 0)
    items.push_back(plural(deletions, "deletion", "deletions"));
  if (reordered(session.checks, files.checks, checkKey) ||
      reordered(session.atmEntries, files.atmEntries, entryKey) ||
      reordered(session.deposits, files.deposits, entryKey))
    items.push_back("entries in a new order");
  if (const int ticked = ticks(session); ticked > 0)
    items.push_back(plural(ticked, "tick", "ticks"));
  if (nextNumberOfItsOwn(session, files))
    items.push_back("the next check number");
  const SessionRegister s = workForm(session), f = workForm(files);
  if (s.serviceCharge != f.serviceCharge || s.miscellaneousCharge != f.miscellaneousCharge ||
      s.automaticWithdrawal != f.automaticWithdrawal)
    items.push_back("the other charges");
  if (s.previousBalance != f.previousBalance)
    items.push_back("the previous balance");
  if (!(session.colours == files.colours))
    items.push_back("new colours");
  if (s.closingBalance != f.closingBalance)
    items.push_back("the bank's closing balance");
  // Taken off a line the file ticked, the user's word against the file's.
  if (const auto unticked = session.statement.unticked.size(); unticked > 0)
    items.push_back(
        plural(static_cast<int>(unticked), "statement line unticked", "statement lines unticked"));
  if (items.empty())
    return "Changes";
  // The words begin a sentence, whichever item comes first.
  std::string words = inWords(items);
  words[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(words[0])));
  return words;
}

} // namespace pelkora
