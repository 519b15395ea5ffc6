// Fuzzes the reading of the session file with every record signed, as
// whoever can write the file can sign it. The input is the lines of the
// records: the first record's up to a byte 0x1E, then each record of a
// change up to the next; each is closed by its checksum. The first byte
// chooses the format's version by its remainder by five (1: the first, 2:
// the second, 3: the third, 4: the fourth, 0: this one), and a last part after a byte 0x1F
// is added unsigned, as a record cut short.
//
// Beyond not crashing, a session read must be within the limits of the
// data files it stands for (the lists within their slots, each mark a tick,
// a space or never written, no line end or end-of-file byte in any text,
// colours each setting takes, a closing balance none or one the summary
// stores, a moment of printable characters, a statement's name of its
// length and its lines by their places in the file, rising, decided only
// with a statement and in no two ways no run has, each line's identity one
// the lines reconciled before hold and only of a line decided about), must be what the data files
// could have given: every entry, number and balance, and each charge in the place of the balance,
// written into the files and read back by their reader comes back as it
// was, the files whole. It must come back the same when written out again,
// and, carried on with and saved, must give data files the next start reads
// whole, holding the entries the session holds unticked and nothing else.

#include "register/amount.h"
#include "register/month.h"
#include "require.h"
#include "session/session_file.h"
#include "storage/checksum.h"
#include "storage/data_files.h"
#include "storage/whole_files.h"
#include "text/hex.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using namespace pelkora;

// The header of each version, by the first byte's remainder.
constexpr const char *kHeaders[] = {"pelkora session 5\n", "pelkora session 1\n",
                                    "pelkora session 2\n", "pelkora session 3\n",
                                    "pelkora session 4\n"};

using fuzzing::require;

std::string signedRecord(std::string lines) {
  if (!lines.empty() && lines.back() != '\n')
    lines.push_back('\n');
  return lines + "end " + hexNumber(checksum(lines), HexCase::Lower) + "\n";
}

bool isMark(const FixedText<1> &mark) {
  return mark[0] == kCheckMark || mark[0] == ' ' || mark[0] == '\0';
}

// A field as a data file writes it: one never written blank.
template <std::size_t W> std::string written(const FixedText<W> &field) {
  return field.neverWritten() ? std::string(W, ' ') : field.text();
}

void requireWithinTheLimits(const ParsedSession &parsed) {
  const SessionRegister &part = parsed.part;
  require(part.checks.size() <= kMaxChecks, "more checks than the list holds");
  require(part.atmEntries.size() <= kMaxEntries, "more withdrawals than the list holds");
  require(part.deposits.size() <= kMaxEntries, "more deposits than the list holds");
  for (const CheckRecord &check : part.checks)
    require(isMark(check.mark) && carriedAsIs(written(check.number)),
            "a check outside its character set");
  for (const auto *list : {&part.atmEntries, &part.deposits})
    for (const EntryRecord &entry : *list)
      require(isMark(entry.mark), "an entry with a mark of its own");
  require(carriedAsIs(written(part.nextNumber)), "a next number outside its character set");
  const std::string &closing = part.closingBalance;
  const std::int64_t cents = amountValue(closing);
  require(closing.empty() ||
              (formatCents(cents) == closing &&
               std::to_string(std::llabs(cents)).size() <= std::size_t{kClosingBalanceDigits}),
          "a closing balance the summary does not store");
  require(parsed.version >= 3 || closing.empty(), "a closing balance in an earlier version");
  const SessionStatement &st = part.statement;
  require(st.file.size() <= kMaxStatementNameBytes, "a statement's name past its length");
  require(parsed.version >= 4 || st == SessionStatement{}, "a statement in an earlier version");
  for (const auto *lines : {&st.added, &st.charged, &st.unticked}) {
    require(std::is_sorted(lines->begin(), lines->end()) &&
                std::adjacent_find(lines->begin(), lines->end()) == lines->end() &&
                (lines->empty() || lines->back() < kMaxSessionStatementLines),
            "a statement's lines out of order or past its end");
    require(!st.file.empty() || lines->empty(), "lines decided without a statement");
  }
  require(parsed.version >= 5 || st.lines.empty(), "lines' identities in an earlier version");
  for (const SessionLine &line : st.lines) {
    const auto decided = [&](const std::vector<std::uint32_t> &lines) {
      return std::binary_search(lines.begin(), lines.end(), line.place);
    };
    require(decided(st.added) || decided(st.charged) || decided(st.unticked),
            "the identity of a line not decided about");
    require(rememberedForm(line.line) == line.line,
            "an identity the lines reconciled before cannot hold");
  }
  const auto shared = [](const std::vector<std::uint32_t> &a, const std::vector<std::uint32_t> &b) {
    return std::any_of(a.begin(), a.end(),
                       [&](std::uint32_t l) { return std::binary_search(b.begin(), b.end(), l); });
  };
  require(!shared(st.added, st.charged) && !shared(st.charged, st.unticked),
          "a line decided about in two ways no run has");
  for (const ColourSlot &slot : kColourSlots)
    require(part.colours.*slot.member >= 0 && part.colours.*slot.member <= slot.max,
            "a colour its setting does not take");
  require(parsed.stamp.written.size() <= 40 &&
              std::all_of(parsed.stamp.written.begin(), parsed.stamp.written.end(),
                          [](char c) { return c >= ' ' && c <= '~'; }),
          "a moment with bytes of its own");
  if (parsed.cursor)
    require(parsed.cursor->page >= 0 && parsed.cursor->page < kMaxChecks &&
                parsed.cursor->row >= 0 && parsed.cursor->row <= 25 && parsed.cursor->column >= 0 &&
                parsed.cursor->column <= 80,
            "a cursor off the screen");
}

// A register of `part` with every entry unticked, as the files write all of
// them, and the previous balance where Checks.dta keeps it.
RegisterData everyEntryWritten(const SessionRegister &part, const std::string &balance) {
  RegisterData reg = registerFromSession(part, startRegister());
  for (CheckRecord &check : reg.checks)
    check.mark.store(" ");
  for (auto *list : {&reg.atmEntries, &reg.deposits})
    for (EntryRecord &entry : *list)
      entry.mark.store(" ");
  reg.statementBalance = balance;
  return reg;
}

// Read back by the data files' reader, the files written of `reg` hold what
// it holds, and each reads back whole.
void requireReadBack(const RegisterData &reg) {
  const std::string checks = checksFileText(reg), atm = atmFileText(reg),
                    deposits = depositFileText(reg);
  RegisterData back = startRegister();
  readChecksFile(checks, back);
  readAtmFile(atm, back);
  readDepositFile(deposits, back);
  require(back.previousBalance == reg.statementBalance,
          "a balance or a charge the data files do not hold as it is");
  require(back.savedNextNumber == written(nextNumberSlot(reg)),
          "a next number the data files do not hold as it is");
  require(back.checkCount == reg.checkCount && back.atmCount == reg.atmCount &&
              back.depositCount == reg.depositCount,
          "entries the data files do not read back");
  for (int i = 0; i < reg.checkCount; ++i)
    require(written(back.checks[i].number) == written(reg.checks[i].number) &&
                written(back.checks[i].amount) == written(reg.checks[i].amount),
            "a check the data files do not hold as it is");
  for (int i = 0; i < reg.atmCount; ++i)
    require(written(back.atmEntries[i].amount) == written(reg.atmEntries[i].amount),
            "a withdrawal the data files do not hold as it is");
  for (int i = 0; i < reg.depositCount; ++i)
    require(written(back.deposits[i].amount) == written(reg.deposits[i].amount),
            "a deposit the data files do not hold as it is");
  // As the start reads the files: with the next number and the balance each
  // back in the place it was written from.
  back.checks[static_cast<std::size_t>(back.checkCount)].number.store(back.savedNextNumber);
  back.statementBalance = back.previousBalance;
  require(firstLostLine(checks, checksFileText(back)) == 0 &&
              firstLostLine(atm, atmFileText(back)) == 0 &&
              firstLostLine(deposits, depositFileText(back)) == 0,
          "data files the next start finds damaged");
}

// Whatever the session brings in, the data files could have given.
void requireLoadableFromTheFiles(const SessionRegister &part) {
  for (const std::string *balance : {&part.previousBalance, &part.serviceCharge,
                                     &part.miscellaneousCharge, &part.automaticWithdrawal})
    requireReadBack(everyEntryWritten(part, *balance));
}

template <typename Record> int unticked(const std::vector<Record> &records) {
  return static_cast<int>(std::count_if(records.begin(), records.end(),
                                        [](const Record &r) { return !isMarked(r.mark); }));
}

// Carried on with and saved at once: what the next start reads of the
// files is what the session holds, unticked.
void requireSavedWhole(const SessionRegister &part) {
  const RegisterData reg = registerFromSession(part, startRegister());
  const RegisterData saved = prepareMonthSave(reg, {});
  const std::vector<FileBytes> files = registerFiles(saved);
  for (const FileBytes &file : files)
    require(file.bytes.size() <= kMaxDataFileBytes, "a saved file the next start refuses");
  RegisterData next = startRegister();
  readChecksFile(files[0].bytes, next);
  readAtmFile(files[1].bytes, next);
  readDepositFile(files[2].bytes, next);
  readConfigFile(files[3].bytes, next);
  require(next.checkCount == unticked(part.checks) && next.extraCheckLines.empty(),
          "the saved checks are not the session's");
  require(next.atmCount == unticked(part.atmEntries) && next.extraAtmLines.empty(),
          "the saved withdrawals are not the session's");
  require(next.depositCount == unticked(part.deposits) && next.extraDepositLines.empty(),
          "the saved deposits are not the session's");
  require(next.colours == part.colours, "the saved colours are not the session's");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size == 0)
    return 0;
  const char *header = kHeaders[data[0] % std::size(kHeaders)];
  std::string_view input(reinterpret_cast<const char *>(data) + 1, size - 1);
  std::string_view cutShort;
  if (const auto cut = input.find('\x1f'); cut != std::string_view::npos) {
    cutShort = input.substr(cut + 1);
    input = input.substr(0, cut);
  }
  std::string file;
  for (bool first = true;; first = false) {
    const auto end = input.find('\x1e');
    std::string record(input.substr(0, end));
    if (first)
      record = header + record;
    file += signedRecord(std::move(record));
    if (end == std::string_view::npos)
      break;
    input.remove_prefix(end + 1);
  }
  file += cutShort;

  const ParsedSession parsed = parseSession(file);
  if (parsed.status != ParsedSession::Status::Valid)
    return 0;
  requireWithinTheLimits(parsed);
  requireLoadableFromTheFiles(parsed.part);
  const SessionCursor cursor = parsed.cursor.value_or(SessionCursor{});
  const ParsedSession again =
      parseSession(sessionText(parsed.part, {parsed.stamp.written, 0}, cursor));
  require(again.status == ParsedSession::Status::Valid && again.part == parsed.part &&
              again.cursor == cursor,
          "a session does not come back the same when written out again");
  requireSavedWhole(parsed.part);
  require(!unsavedWork(parsed.part, sessionPart(startRegister())).empty(),
          "unsaved work without words");
  return 0;
}
