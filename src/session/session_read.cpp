// Reading the session file: each line taken apart, each kind of line by its
// tag and the limits its values are read within, the header lines of each
// version, the records of the changes applied in turn, and the file as a
// whole told valid, damaged or another program's. What is written, and how,
// is session_text.cpp's; the shape of the lines is drawn in
// session_format.h.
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

#include "session/session_file.h"

#include "register/amount.h"
#include "session/session_format.h"
#include "storage/checksum.h"
#include "text/decimal.h"
#include "text/hex.h"

#include <algorithm>
#include <iterator>

namespace pelkora {

// The format's shared spelling, read here without its prefix.
using namespace session_format;

namespace {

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

// One line taken apart: bare words and quoted texts, decoded.
struct Words {
  std::vector<std::string> items;
  std::vector<bool> quoted;
};

// The quoted text that opens at line[i], decoded into `item`, and `i` past
// its closing quote; false for one left open, a %XX not of two hexadecimal
// digits, a byte outside printable ASCII or a text longer than a data file.
bool readQuoted(std::string_view line, std::size_t &i, std::string &item) {
  for (++i;; ++i) {
    if (i >= line.size())
      return false;
    const char c = line[i];
    if (c == '"')
      break;
    if (c == '%') {
      if (i + 2 >= line.size())
        return false;
      const int high = hexDigitValue(line[i + 1]);
      const int low = hexDigitValue(line[i + 2]);
      if (high < 0 || low < 0)
        return false;
      item.push_back(static_cast<char>(high * 16 + low));
      i += 2;
    } else if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e) {
      return false;
    } else {
      item.push_back(c);
    }
    if (item.size() > kMaxDataFileBytes)
      return false;
  }
  ++i;
  return true;
}

std::optional<Words> splitLine(std::string_view line) {
  Words words;
  std::size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ') {
      ++i;
      continue;
    }
    std::string item;
    const bool quoted = line[i] == '"';
    if (quoted) {
      if (!readQuoted(line, i, item))
        return std::nullopt;
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '"')
        item.push_back(line[i++]);
    }
    words.quoted.push_back(quoted);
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

bool shareNone(const std::vector<std::uint32_t> &a, const std::vector<std::uint32_t> &b) {
  std::vector<std::uint32_t> both;
  std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(both));
  return both.empty();
}

// A line is added with Y or with C, not both; one C took is in no list, so
// no tick of it can be taken away. One added with Y may be unticked since.
// An identity is kept of a line decided about alone.
bool decisionsAgree(const SessionStatement &st) {
  const auto decided = [&](std::uint32_t place) {
    return std::ranges::binary_search(st.added, place) ||
           std::ranges::binary_search(st.charged, place) ||
           std::ranges::binary_search(st.unticked, place);
  };
  return shareNone(st.added, st.charged) && shareNone(st.charged, st.unticked) &&
         std::ranges::all_of(st.lines, [&](const SessionLine &l) { return decided(l.place); });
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

// Each decided line's place, bare and rising, then its identity: the id,
// the date, the cents (bare), the check number and the description, each
// as the lines reconciled before hold a line.
bool takeDecidedLines(const Words &w, Reading &r) {
  constexpr std::size_t kWords = 6;
  if ((w.items.size() - 1) % kWords != 0 ||
      (w.items.size() - 1) / kWords > kMaxSessionStatementLines)
    return false;
  std::vector<SessionLine> lines;
  for (std::size_t i = 1; i < w.items.size(); i += kWords) {
    const bool quoted[kWords] = {false, true, true, false, true, true};
    for (std::size_t k = 0; k < kWords; ++k)
      if (w.quoted[i + k] != quoted[k])
        return false;
    const auto place = number(w.items[i], 0, kMaxSessionStatementLines - 1);
    const auto cents = number(w.items[i + 3], INT64_MIN / 2, INT64_MAX / 2);
    if (!place || !cents || (!lines.empty() && *place <= lines.back().place))
      return false;
    SessionLine decided{
        static_cast<std::uint32_t>(*place),
        {"", 1, w.items[i + 1], w.items[i + 2], *cents, w.items[i + 4], w.items[i + 5]}};
    if (rememberedForm(decided.line) != decided.line)
      return false;
    lines.push_back(std::move(decided));
  }
  r.part.statement.lines = std::move(lines);
  return true;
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
    {"added", takeAdded},       {"charged", takeCharged},   {"unticked", takeUnticked},
    {"lines", takeDecidedLines}};
// The lines of kHeader the second, the third and the fourth version have.
constexpr std::size_t kSecondHeaderLines = 7, kThirdHeaderLines = 8, kFourthHeaderLines = 12;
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
                   : version == 4 ? kFourthHeaderLines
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
  return bytes.substr(end, kEndLineSize) == checksumEndLine(bytes.substr(from, end - from));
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
      bytes.substr(last) != checksumEndLine(bytes.substr(0, last)))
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
  // Lines are decided about only in a run with a statement, and never in
  // two ways no run can have.
  const SessionStatement &st = r.part.statement;
  if ((st.file.empty() && !(st.added.empty() && st.charged.empty() && st.unticked.empty())) ||
      !decisionsAgree(st))
    return parsed;
  parsed.status = ParsedSession::Status::Valid;
  parsed.part = std::move(r.part);
  parsed.stamp = std::move(r.stamp);
  parsed.cursor = r.cursor;
  return parsed;
}

} // namespace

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

} // namespace pelkora
