#include "session/session_file.h"

#include "register/amount.h"
#include "storage/checksum.h"
#include "storage/own_files.h"
#include "storage/whole_files.h"
#include "text/decimal.h"
#include "text/hex.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <type_traits>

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

// The header values come once each, in this order, before any entry.
constexpr const char *kHeaderOrder[] = {"written", "sequence", "next",  "previous",
                                        "charges", "colours",  "marked"};
constexpr int kHeaderLines = 7;

// One line of the body into `part`; false when it is not a line of the
// format or breaks its limits.
bool takeLine(const Words &w, SessionRegister &part, SessionStamp &stamp, int &expected) {
  const auto &it = w.items;
  const std::size_t n = it.size();
  if (n == 0 || w.quoted[0])
    return false;
  const auto allQuotedFrom = [&](std::size_t from) {
    for (std::size_t i = from; i < n; ++i)
      if (!w.quoted[i])
        return false;
    return true;
  };
  const auto bareFrom = [&](std::size_t from) {
    for (std::size_t i = from; i < n; ++i)
      if (w.quoted[i])
        return false;
    return true;
  };
  const std::string &tag = it[0];
  if (expected < kHeaderLines) {
    if (tag != kHeaderOrder[expected])
      return false;
    ++expected;
    if (tag == "written")
      return n == 2 && allQuotedFrom(1) && it[1].size() <= 40 && (stamp.written = it[1], true);
    if (tag == "sequence") {
      const auto value = n == 2 && bareFrom(1) ? number(it[1], 0, INT64_MAX) : std::nullopt;
      return value && (stamp.sequence = static_cast<std::uint64_t>(*value), true);
    }
    if (tag == "next")
      return n == 2 && allQuotedFrom(1) && takeField(it[1], part.nextNumber);
    if (tag == "previous")
      return n == 2 && allQuotedFrom(1) && it[1].size() <= kMaxText &&
             (part.previousBalance = it[1], true);
    if (tag == "charges") {
      if (n != 4 || !allQuotedFrom(1) || it[1].size() > kMaxText || it[2].size() > kMaxText ||
          it[3].size() > kMaxText)
        return false;
      part.serviceCharge = it[1];
      part.miscellaneousCharge = it[2];
      part.automaticWithdrawal = it[3];
      return true;
    }
    if (n != 5 && n != 4)
      return false;
    std::array<std::int64_t, 4> values{};
    for (std::size_t i = 1; i < n; ++i) {
      const auto value = bareFrom(1) ? number(it[i], INT32_MIN, INT32_MAX) : std::nullopt;
      if (!value)
        return false;
      values[i - 1] = *value;
    }
    if (tag == "colours")
      return n == 5 && (part.colours = {static_cast<std::int32_t>(values[0]),
                                        static_cast<std::int32_t>(values[1]),
                                        static_cast<std::int32_t>(values[2]),
                                        static_cast<std::int32_t>(values[3])},
                        true);
    if (n != 4 || values[0] < 0 || values[1] < 0 || values[2] < 0)
      return false;
    for (std::size_t i = 0; i < 3; ++i)
      part.markedCounts[i] = static_cast<std::int32_t>(values[i]);
    return true;
  }
  if (tag == "check") {
    CheckRecord record;
    if (n != 4 || !allQuotedFrom(1) || part.checks.size() >= kMaxChecks ||
        !takeField(it[1], record.mark) || !takeField(it[2], record.number) ||
        !takeField(it[3], record.amount))
      return false;
    part.checks.push_back(record);
    return true;
  }
  if (tag == "atm" || tag == "deposit") {
    auto &list = tag == "atm" ? part.atmEntries : part.deposits;
    EntryRecord record;
    if (n != 3 || !allQuotedFrom(1) || list.size() >= kMaxEntries ||
        !takeField(it[1], record.mark) || !takeField(it[2], record.amount))
      return false;
    list.push_back(record);
    return true;
  }
  if (tag == "extra" && n == 3 && !w.quoted[1] && w.quoted[2]) {
    if (it[1] == "check")
      return part.extraCheckLines.push_back(it[2]), true;
    if (it[1] == "atm")
      return part.extraAtmLines.push_back(it[2]), true;
    if (it[1] == "deposit")
      return part.extraDepositLines.push_back(it[2]), true;
  }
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

// An unticked mark is a space once a tick was taken back and never written
// (code 0) where the data files gave the entry; both are the same mark.
char markOf(const FixedText<1> &mark) {
  return mark[0] == '\0' ? ' ' : mark[0];
}

bool sameRecord(const CheckRecord &a, const CheckRecord &b) {
  return markOf(a.mark) == markOf(b.mark) && a.number == b.number && a.amount == b.amount;
}

bool sameRecord(const EntryRecord &a, const EntryRecord &b) {
  return markOf(a.mark) == markOf(b.mark) && a.amount == b.amount;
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

namespace {

// The kept records and the register's slots hold the same work: byte for
// byte, as nearly always, or record by record where an unticked mark may be
// a space on one side and code 0 on the other. The second is kept out of
// line, so that the comparison every key makes stays a few cache lines.
template <class Record, class Slots>
[[gnu::noinline]] bool sameRecordsOneByOne(const std::vector<Record> &kept, const Slots &slots) {
  return std::equal(kept.begin(), kept.end(), slots.begin(),
                    [](const Record &x, const Record &y) { return sameRecord(x, y); });
}

template <class Record, class Slots>
[[gnu::hot]] bool sameRecords(const std::vector<Record> &kept, const Slots &slots, int count) {
  static_assert(std::has_unique_object_representations_v<Record>);
  if (kept.size() != static_cast<std::size_t>(count))
    return false;
  if (kept.empty() || std::memcmp(kept.data(), slots.data(), kept.size() * sizeof(Record)) == 0)
    return true;
  return sameRecordsOneByOne(kept, slots);
}

} // namespace

[[gnu::hot]]
bool sessionPartIs(const RegisterData &reg, const SessionRegister &part) {
  // The same counts, clamped the same way, as sessionPart takes.
  const int checks = std::clamp(reg.checkCount, 0, kMaxChecks);
  return sameRecords(part.checks, reg.checks, checks) &&
         sameRecords(part.atmEntries, reg.atmEntries, std::clamp(reg.atmCount, 0, kMaxEntries)) &&
         sameRecords(part.deposits, reg.deposits, std::clamp(reg.depositCount, 0, kMaxEntries)) &&
         part.nextNumber == reg.checks[static_cast<std::size_t>(checks)].number &&
         part.previousBalance == reg.previousBalance && part.serviceCharge == reg.serviceCharge &&
         part.miscellaneousCharge == reg.miscellaneousCharge &&
         part.automaticWithdrawal == reg.automaticWithdrawal && part.colours == reg.colours &&
         part.markedCounts == std::array<std::int32_t, 3>{reg.markedCheckCount, reg.markedAtmCount,
                                                          reg.markedDepositCount} &&
         part.extraCheckLines == reg.extraCheckLines && part.extraAtmLines == reg.extraAtmLines &&
         part.extraDepositLines == reg.extraDepositLines;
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
  for (const auto &[tag, list] :
       {std::pair{"atm", &part.atmEntries}, std::pair{"deposit", &part.deposits}})
    for (const EntryRecord &entry : *list) {
      out += tag;
      appendField(out, entry.mark);
      appendField(out, entry.amount);
      out.push_back('\n');
    }
  for (const auto &[tag, lines] :
       {std::pair{"check", &part.extraCheckLines}, std::pair{"atm", &part.extraAtmLines},
        std::pair{"deposit", &part.extraDepositLines}})
    for (const std::string &line : *lines) {
      out += std::string("extra ") + tag + " ";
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
  if (expected < kHeaderLines)
    return parsed;
  parsed.status = ParsedSession::Status::Valid;
  return parsed;
}

FoundSession findSession(const std::filesystem::path &dir, FileOps &ops) {
  FoundSession found;
  bool anyDamaged = false;
  for (const char *name : {kSessionFile, kSessionLatestFile}) {
    FileRead read = readWholeFile(dir, name, kMaxSessionBytes, ops);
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
