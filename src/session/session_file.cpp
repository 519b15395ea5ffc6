#include "session/session_file.h"

#include "register/amount.h"
#include "storage/checksum.h"
#include "storage/own_files.h"
#include "storage/whole_files.h"
#include "text/decimal.h"
#include "text/hex.h"

#include <algorithm>
#include <cerrno>
#include <map>

namespace pelkora {

// The session file's text
// -----------------------
//   pelkora session 1
//   written "2026-12-31 09:30"
//   sequence 42
//   next " 103"
//   previous "   500.00"
//   charges "     5.00" "" ""
//   colours 7 0 3 11
//   marked 1 0 0
//   check "%FB" " 101" "     1.00"      one line per counted entry, in order
//   atm "%00" "    10.00"
//   deposit " " "    20.00"
//   extra check "..."                   records kept from over-long files
//   end 0123456789abcdef                FNV-1a of everything before this line
//
// Texts are quoted; a byte outside printable ASCII, a quote and a percent
// sign are written as %XX, so a field never written (code 0) and the check
// mark (code 251) come back exactly. Lines end with LF only: the file is the
// program's own, never meant to be edited.

namespace {

constexpr std::string_view kHeader = "pelkora session 1\n";
constexpr std::size_t kMaxText = 4096;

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
  return "end " + hexNumber(checksum(body), HexCase::Lower) + "\n";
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

// A field's exact bytes, code 0 included.
template <std::size_t W> bool takeField(const std::string &text, FixedText<W> &field) {
  if (text.size() != W)
    return false;
  field.store(text);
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
bool numbers(const Words &w, std::int64_t low, std::int64_t high,
             std::array<std::int64_t, N> &out) {
  if (w.items.size() != N + 1 || !valuesAre(w, false))
    return false;
  for (std::size_t i = 0; i < N; ++i) {
    const auto value = number(w.items[i + 1], low, high);
    if (!value)
      return false;
    out[i] = *value;
  }
  return true;
}

// A text of the register's own (a balance, a charge), held to kMaxText.
bool takeText(const std::string &text, std::string &into) {
  if (text.size() > kMaxText)
    return false;
  into = text;
  return true;
}

// The lists of entries and of kept records, by the tag their lines carry,
// in the order the file holds them.
struct TaggedEntries {
  const char *tag;
  std::vector<EntryRecord> SessionRegister::*records;
};
constexpr TaggedEntries kTaggedEntries[] = {{"atm", &SessionRegister::atmEntries},
                                            {"deposit", &SessionRegister::deposits}};
struct TaggedKept {
  const char *tag;
  std::vector<std::string> SessionRegister::*lines;
};
constexpr TaggedKept kTaggedKept[] = {{"check", &SessionRegister::extraCheckLines},
                                      {"atm", &SessionRegister::extraAtmLines},
                                      {"deposit", &SessionRegister::extraDepositLines}};

// Each kind of line takes its values into the part or the stamp; false
// when they are not those of the format or break its limits.
using TakeLine = bool (*)(const Words &, SessionRegister &, SessionStamp &);

bool takeWritten(const Words &w, SessionRegister &, SessionStamp &stamp) {
  if (!texts(w, 1) || w.items[1].size() > 40)
    return false;
  stamp.written = w.items[1];
  return true;
}

bool takeSequence(const Words &w, SessionRegister &, SessionStamp &stamp) {
  std::array<std::int64_t, 1> value{};
  if (!numbers(w, 0, INT64_MAX, value))
    return false;
  stamp.sequence = static_cast<std::uint64_t>(value[0]);
  return true;
}

bool takeNext(const Words &w, SessionRegister &part, SessionStamp &) {
  return texts(w, 1) && takeField(w.items[1], part.nextNumber);
}

bool takePrevious(const Words &w, SessionRegister &part, SessionStamp &) {
  return texts(w, 1) && takeText(w.items[1], part.previousBalance);
}

bool takeCharges(const Words &w, SessionRegister &part, SessionStamp &) {
  return texts(w, 3) && takeText(w.items[1], part.serviceCharge) &&
         takeText(w.items[2], part.miscellaneousCharge) &&
         takeText(w.items[3], part.automaticWithdrawal);
}

bool takeColours(const Words &w, SessionRegister &part, SessionStamp &) {
  std::array<std::int64_t, 4> v{};
  if (!numbers(w, INT32_MIN, INT32_MAX, v))
    return false;
  part.colours = {static_cast<std::int32_t>(v[0]), static_cast<std::int32_t>(v[1]),
                  static_cast<std::int32_t>(v[2]), static_cast<std::int32_t>(v[3])};
  return true;
}

bool takeMarked(const Words &w, SessionRegister &part, SessionStamp &) {
  std::array<std::int64_t, 3> v{};
  if (!numbers(w, 0, INT32_MAX, v))
    return false;
  for (std::size_t i = 0; i < v.size(); ++i)
    part.markedCounts[i] = static_cast<std::int32_t>(v[i]);
  return true;
}

bool takeCheck(const Words &w, SessionRegister &part, SessionStamp &) {
  CheckRecord record;
  if (!texts(w, 3) || part.checks.size() >= kMaxChecks || !takeField(w.items[1], record.mark) ||
      !takeField(w.items[2], record.number) || !takeField(w.items[3], record.amount))
    return false;
  part.checks.push_back(record);
  return true;
}

// A line of the list kTaggedEntries[List].
template <std::size_t List> bool takeEntry(const Words &w, SessionRegister &part, SessionStamp &) {
  std::vector<EntryRecord> &list = part.*kTaggedEntries[List].records;
  EntryRecord record;
  if (!texts(w, 2) || list.size() >= kMaxEntries || !takeField(w.items[1], record.mark) ||
      !takeField(w.items[2], record.amount))
    return false;
  list.push_back(record);
  return true;
}

bool takeExtra(const Words &w, SessionRegister &part, SessionStamp &) {
  if (w.items.size() != 3 || w.quoted[1] || !w.quoted[2])
    return false;
  for (const TaggedKept &list : kTaggedKept)
    if (w.items[1] == list.tag) {
      (part.*list.lines).push_back(w.items[2]);
      return true;
    }
  return false;
}

struct LineKind {
  const char *tag;
  TakeLine take;
};

// The header's lines come once each, in this order, before any entry.
constexpr LineKind kHeaderLines[] = {{"written", takeWritten}, {"sequence", takeSequence},
                                     {"next", takeNext},       {"previous", takePrevious},
                                     {"charges", takeCharges}, {"colours", takeColours},
                                     {"marked", takeMarked}};
// The entries' lines follow, any number of each, in any order.
constexpr LineKind kEntryLines[] = {{"check", takeCheck},
                                    {kTaggedEntries[0].tag, takeEntry<0>},
                                    {kTaggedEntries[1].tag, takeEntry<1>},
                                    {"extra", takeExtra}};
constexpr int kHeaderCount = static_cast<int>(std::size(kHeaderLines));

// One line of the body into `part`, `expected` counting the header's lines
// taken; false when it is not a line of the format or breaks its limits.
bool takeLine(const Words &w, SessionRegister &part, SessionStamp &stamp, int &expected) {
  if (w.items.empty() || w.quoted[0])
    return false;
  const std::string &tag = w.items[0];
  if (expected < kHeaderCount) {
    const LineKind &kind = kHeaderLines[expected++];
    return tag == kind.tag && kind.take(w, part, stamp);
  }
  for (const LineKind &kind : kEntryLines)
    if (tag == kind.tag)
      return kind.take(w, part, stamp);
  return false;
}

std::string plural(int count, const char *one, const char *many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Those of `ours` that have no equal in `theirs`, each of theirs matching once.
template <typename Record, typename Key>
std::vector<Record> unmatched(const std::vector<Record> &ours, const std::vector<Record> &theirs,
                              Key key) {
  std::map<std::string, int> left;
  for (const Record &record : theirs)
    ++left[key(record)];
  std::vector<Record> alone;
  for (const Record &record : ours) {
    auto found = left.find(key(record));
    if (found == left.end() || found->second == 0)
      alone.push_back(record);
    else
      --found->second;
  }
  return alone;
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

bool anyAmount(std::initializer_list<const std::string *> texts) {
  for (const std::string *text : texts)
    if (amountValue(*text) != 0)
      return true;
  return false;
}

std::string inWords(const std::vector<std::string> &items) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i)
    text += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
  return text;
}

// The part with every unticked mark a space, the form sameWork compares.
SessionRegister withBlankMarks(SessionRegister part) {
  const auto blank = [](auto &records) {
    for (auto &record : records)
      if (record.mark[0] == '\0')
        record.mark.store(" ");
  };
  blank(part.checks);
  blank(part.atmEntries);
  blank(part.deposits);
  return part;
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
  part.markedCounts = {reg.markedCheckCount, reg.markedAtmCount, reg.markedDepositCount};
  part.extraCheckLines = reg.extraCheckLines;
  part.extraAtmLines = reg.extraAtmLines;
  part.extraDepositLines = reg.extraDepositLines;
  return part;
}

bool sameWork(const SessionRegister &a, const SessionRegister &b) {
  // Compared whole, as ==, so that a field added to the part is compared
  // here too without being named.
  return a == b || withBlankMarks(a) == withBlankMarks(b);
}

RegisterData registerFromSession(const SessionRegister &part) {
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
  reg.markedCheckCount = part.markedCounts[0];
  reg.markedAtmCount = part.markedCounts[1];
  reg.markedDepositCount = part.markedCounts[2];
  reg.extraCheckLines = part.extraCheckLines;
  reg.extraAtmLines = part.extraAtmLines;
  reg.extraDepositLines = part.extraDepositLines;
  return reg;
}

std::string sessionText(const SessionRegister &part, const SessionStamp &stamp) {
  std::string out(kHeader);
  out += "written ";
  appendQuoted(out, stamp.written);
  out += "\nsequence " + std::to_string(stamp.sequence) + "\nnext";
  appendField(out, part.nextNumber);
  out += "\nprevious ";
  appendQuoted(out, part.previousBalance);
  out += "\ncharges";
  for (const std::string *charge :
       {&part.serviceCharge, &part.miscellaneousCharge, &part.automaticWithdrawal}) {
    out.push_back(' ');
    appendQuoted(out, *charge);
  }
  const ColourSettings &c = part.colours;
  out += "\ncolours " + std::to_string(c.background) + " " + std::to_string(c.foreground) + " " +
         std::to_string(c.cursor) + " " + std::to_string(c.border);
  out += "\nmarked " + std::to_string(part.markedCounts[0]) + " " +
         std::to_string(part.markedCounts[1]) + " " + std::to_string(part.markedCounts[2]) + "\n";
  for (const CheckRecord &check : part.checks) {
    out += "check";
    appendField(out, check.mark);
    appendField(out, check.number);
    appendField(out, check.amount);
    out.push_back('\n');
  }
  for (const TaggedEntries &list : kTaggedEntries)
    for (const EntryRecord &entry : part.*list.records) {
      out += list.tag;
      appendField(out, entry.mark);
      appendField(out, entry.amount);
      out.push_back('\n');
    }
  for (const TaggedKept &list : kTaggedKept)
    for (const std::string &line : part.*list.lines) {
      out += std::string("extra ") + list.tag + " ";
      appendQuoted(out, line);
      out.push_back('\n');
    }
  return out + endLine(out);
}

ParsedSession parseSession(std::string_view bytes) {
  ParsedSession parsed;
  if (bytes.substr(0, kHeader.size()) != kHeader) {
    // Neither another program's file nor another version's is damaged, but
    // neither is trusted.
    parsed.status = ParsedSession::Status::Foreign;
    return parsed;
  }
  // The checksum first: a torn or edited file is refused whole.
  const auto last = bytes.rfind("end ", bytes.size() >= 4 ? bytes.size() - 4 : 0);
  if (last == std::string_view::npos || (last > 0 && bytes[last - 1] != '\n') ||
      bytes.substr(last) != endLine(bytes.substr(0, last)))
    return parsed;
  int expected = 0;
  std::size_t pos = kHeader.size();
  while (pos < last) {
    const auto end = bytes.find('\n', pos);
    const auto words = splitLine(bytes.substr(pos, end - pos));
    if (!words || !takeLine(*words, parsed.part, parsed.stamp, expected))
      return parsed;
    pos = end + 1;
  }
  if (expected < kHeaderCount)
    return parsed;
  parsed.status = ParsedSession::Status::Valid;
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
    if (read.status == ReadStatus::Refused) {
      // Not to be set aside or written over: it may hold the work.
      found.kind = FoundSession::Kind::Unreadable;
      found.why = describe(read.error);
      return found;
    }
    ParsedSession parsed = parseSession(read.bytes);
    if (parsed.status != ParsedSession::Status::Valid) {
      // A latest file torn by a power cut is expected beside a whole flushed
      // one; it only counts as damaged when nothing whole is left.
      if (!anyDamaged && found.kind != FoundSession::Kind::Valid) {
        found.bytes = std::move(read.bytes);
        found.why = parsed.status == ParsedSession::Status::Foreign
                        ? "not a session file of this version of Pelkora"
                        : "damaged";
      }
      anyDamaged = true;
      continue;
    }
    if (found.kind != FoundSession::Kind::Valid ||
        parsed.stamp.sequence > found.session.stamp.sequence) {
      found.kind = FoundSession::Kind::Valid;
      found.flushed = std::string_view(name) == kSessionFile;
      found.session = std::move(parsed);
      found.bytes = std::move(read.bytes);
    }
  }
  if (found.kind == FoundSession::Kind::None && anyDamaged)
    found.kind = FoundSession::Kind::Damaged;
  return found;
}

std::optional<FileError> writeSessionFile(const std::filesystem::path &dir, std::string_view text,
                                          bool flush, FileOps &ops) {
  const std::string name = flush ? kSessionFile : kSessionLatestFile;
  auto error = replaceOneFile(dir, name, text, ops, flush);
  if (error && error->errorNumber == ENOENT) {
    // The first change of a directory that has never had a session.
    if (auto made = makeFolders(dir, std::filesystem::path(kSessionFile).parent_path(), ops))
      return made;
    error = replaceOneFile(dir, name, text, ops, flush);
  }
  return error;
}

std::optional<FileError> setSessionAside(const std::filesystem::path &dir, std::string_view bytes,
                                         const std::string &name, FileOps &ops) {
  if (auto error = replaceOneFile(dir, name, bytes, ops, true))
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
  if (const int ticked = ticks(session); ticked > 0)
    items.push_back(plural(ticked, "tick", "ticks"));
  if (anyAmount(
          {&session.serviceCharge, &session.miscellaneousCharge, &session.automaticWithdrawal}) ||
      session.previousBalance != files.previousBalance)
    items.push_back("the other charges");
  if (!(session.colours == files.colours))
    items.push_back("new colours");
  return items.empty() ? "Changes" : inWords(items);
}

} // namespace pelkora
