// Fuzzes the CSV statement reader, the scan of an OFX file's bytes before
// libofx reads them, and the matcher. The input's first line is the
// --columns text, the rest the file's bytes; a register is made from the
// input too, so that the matcher meets amounts and numbers that occur in
// the file.
//
// The scan keeps its promises: every transaction's line is one of the
// file's, in order; the copy for libofx keeps the file's lines; and the
// copy needs nothing more done to it (scanned again, it comes back the
// same, with the same transactions and closing tag), so that no edit was
// put in the wrong place.
//
// Beyond not crashing: whatever is read stays within the bounds (line count,
// one-line texts without control characters, dates of the calendar, amounts
// an entry of the register holds, a closing balance the summary can show),
// a refusal is one line without control characters and the row it starts
// with is a line of the file, the table of --read-statement holds none
// either, a file reads the same with its lines ended by CR LF, and
// the matching keeps its promises: each line matched once at most, each
// entry at most once, the counts agree with the lines, and the ticks it
// sets are the marks the counts say.

#include "register/amount.h"
#include "require.h"
#include "statement/csv_reader.h"
#include "statement/matcher.h"
#include "statement/ofx_scan.h"
#include "statement/statement_table.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

namespace {

using namespace pelkora;

using fuzzing::require;

// A register whose checks, withdrawals and deposits take the amounts of the
// statement's lines (every other one, so that some lines stay unmatched),
// numbered as the lines are, a few of them ticked already.
RegisterData registerFor(const Statement &st, std::uint8_t seed) {
  RegisterData reg = startRegister();
  for (std::size_t i = 0; i < st.lines.size(); ++i) {
    if ((i + seed) % 2 == 0)
      continue;
    const StatementLine &line = st.lines[i];
    const std::int64_t cents = line.cents < 0 ? -line.cents : line.cents;
    if (cents > 9'999'999)
      continue;
    const bool ticked = (i + seed) % 7 == 0;
    const std::string mark = ticked ? std::string(1, kCheckMark) : std::string(" ");
    if (line.cents < 0 && (line.checkNumber.size() <= 4 || seed % 3 == 0) &&
        reg.checkCount < kMaxChecks && (!line.checkNumber.empty() || seed % 2)) {
      CheckRecord &c = reg.checks[static_cast<std::size_t>(reg.checkCount++)];
      std::string number = line.checkNumber.substr(0, 4);
      c.number.store(std::string(4 - number.size(), ' ') + number);
      // Now and then the amount is typed a cent wrong.
      c.amount.store(formatCents(cents + (seed % 5 == 0 ? 1 : 0)));
      c.mark.store(mark);
      reg.markedCheckCount += ticked;
    } else {
      const ListId list = line.cents < 0 ? ListId::Atm : ListId::Deposits;
      if (listCount(reg, list) >= kMaxEntries)
        continue;
      EntryRecord &e = entryList(reg, list)[static_cast<std::size_t>(listCount(reg, list)++)];
      e.amount.store(formatCents(cents));
      e.mark.store(mark);
      markedCount(reg, list) += ticked;
    }
  }
  return reg;
}

// No byte a terminal takes as a control: C0 (but the newlines `allowed`),
// DEL, and C1 as UTF-8 writes it.
bool withoutControls(std::string_view text, bool newlines) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if ((b < 0x20 && !(newlines && b == '\n')) || b == 0x7F)
      return false;
    if (b == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0)
      return false;
  }
  return true;
}

bool isCalendarDate(std::string_view date) {
  if (date.size() != 10 || date[4] != '-' || date[7] != '-')
    return false;
  const int month = (date[5] - '0') * 10 + (date[6] - '0');
  const int day = (date[8] - '0') * 10 + (date[9] - '0');
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

void checkLines(const Statement &st) {
  require(!st.lines.empty(), "a statement read without lines");
  require(st.lines.size() <= kMaxStatementLines, "more lines than the bound");
  require(!st.closingBalance ||
              (*st.closingBalance <= kMaxBalanceCents && *st.closingBalance >= -kMaxBalanceCents),
          "a closing balance beyond the summary's");
  require(withoutControls(statementTable(st), true), "a control character in the table");
  for (const StatementLine &line : st.lines) {
    require(isCalendarDate(line.date), "a line without a date of the calendar");
    require(line.cents <= kLargestLineCents && line.cents >= -kLargestLineCents,
            "a line no entry of the register holds");
    for (const std::string *text : {&line.description, &line.date, &line.checkNumber})
      require(withoutControls(*text, false), "a control character kept");
    require(line.description.size() <= 800, "a description beyond its bound");
    require(line.checkNumber.empty() || line.checkNumber[0] != '0', "a check number with a zero");
    for (char c : line.checkNumber)
      require(c >= '0' && c <= '9', "a check number that is not digits");
  }
}

void checkMatching(const Statement &st, RegisterData reg) {
  const RegisterData before = reg;
  const Reconciliation r = matchStatement(st, reg);
  require(r.lines.size() == st.lines.size(), "a result per line");
  std::set<std::pair<int, int>> used;
  std::array<int, 3> ticked{};
  for (std::size_t i = 0; i < r.lines.size(); ++i) {
    const LineResult &l = r.lines[i];
    if (l.outcome != Outcome::Ticked && l.outcome != Outcome::Mismatch)
      continue;
    const auto list = static_cast<int>(l.list);
    require(l.slot >= 0 && l.slot < listCount(reg, l.list), "a slot outside its list");
    require(used.insert({list, l.slot}).second, "an entry matched twice");
    // The rule the panel shows is the one that matched: a line naming a
    // check by number only, any other by its amount.
    require((l.rule == MatchRule::CheckNumber) == (lineKind(st.lines[i]) == LineKind::Check),
            "a rule that is not the line's");
    const std::int64_t cents = st.lines[i].cents < 0 ? -st.lines[i].cents : st.lines[i].cents;
    const std::int64_t entry = amountValue(entryAmount(reg, l.list, l.slot).view());
    if (l.outcome == Outcome::Ticked) {
      ++ticked[static_cast<std::size_t>(list)];
      require(entry == cents, "a tick of another amount");
      require(lineKind(st.lines[i]) != LineKind::Charge, "a charge ticked");
    } else {
      require(l.registerCents == entry && entry != cents, "a mismatch of equal amounts");
    }
  }
  require(ticked == r.ticked, "the ticked counts disagree with the lines");

  applyTicks(reg, r);
  for (ListId list : {ListId::Checks, ListId::Atm, ListId::Deposits}) {
    int marks = 0;
    for (int i = 0; i < listCount(reg, list); ++i)
      marks += isMarked(entryMark(reg, list, i));
    require(marks == markedCount(reg, list), "the marked count disagrees with the marks");
    require(listCount(reg, list) == listCount(before, list), "a list changed its length");
  }
}

// The same matching with lines that stand otherwise: one reconciled before
// takes nothing and counts for nothing; an older one ticks only an entry
// ticked already, and the entry it proposes is unticked, of its amount and
// no other line's.
void checkStanding(const Statement &st, const RegisterData &reg, unsigned seed) {
  std::vector<Standing> standing;
  for (std::size_t i = 0; i < st.lines.size(); ++i)
    standing.push_back(static_cast<Standing>((i + seed) % 3));
  const Reconciliation r = matchStatement(st, reg, standing);
  require(r.lines.size() == st.lines.size(), "a result per line");
  std::set<std::pair<int, int>> used;
  int charges = 0;
  for (std::size_t i = 0; i < r.lines.size(); ++i) {
    const LineResult &l = r.lines[i];
    require((l.outcome == Outcome::ReconciledBefore) == (standing[i] == Standing::ReconciledBefore),
            "a line reconciled before matched, or one that was not left out");
    charges += l.outcome == Outcome::Charge;
    require(l.outcome != Outcome::Charge || standing[i] == Standing::New,
            "a charge counted that is not this month's");
    require(l.outcome != Outcome::Older || standing[i] == Standing::Older, "older, but not so");
    const bool takes = l.outcome == Outcome::Ticked || l.outcome == Outcome::Mismatch ||
                       (l.outcome == Outcome::Older && l.slot >= 0);
    if (!takes)
      continue;
    require(l.slot >= 0 && l.slot < listCount(reg, l.list), "a slot outside its list");
    require(used.insert({static_cast<int>(l.list), l.slot}).second, "an entry matched twice");
    if (standing[i] != Standing::Older)
      continue;
    RegisterData copy = reg;
    const bool marked = isMarked(entryMark(copy, l.list, l.slot));
    require(l.outcome == Outcome::Older ? !marked : marked, "an older line ticked an entry");
    const std::int64_t cents = st.lines[i].cents < 0 ? -st.lines[i].cents : st.lines[i].cents;
    require(amountValue(entryAmount(copy, l.list, l.slot).view()) == cents,
            "an older line proposing another amount");
  }
  require(charges == r.chargeLines, "the charge lines counted otherwise");
}

void checkScan(std::string_view bytes) {
  const OfxScan scan = scanOfx(bytes);
  (void)otherKindOfFile(bytes);
  const auto newlines = [](std::string_view text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  };
  require(scan.transactionLines.size() == std::min(scan.transactions, kMaxStatementLines + 1),
          "a line for each transaction");
  int previous = 1;
  for (const int line : scan.transactionLines) {
    require(line >= previous && line <= newlines(bytes) + 1, "a transaction's line");
    previous = line;
  }
  require(newlines(scan.copy) >= newlines(bytes), "the copy keeps the file's lines");
  require(scan.transactions == 0 || bytes.find('<') != std::string_view::npos,
          "a transaction without a tag");
  const OfxScan again = scanOfx(scan.copy);
  require(again.copy == scan.copy, "the copy changed when scanned again");
  require(again.transactions == scan.transactions && again.closed == scan.closed,
          "the copy holds other transactions");
  require(!again.ledgerWithoutAmount, "a balance without an amount left in the copy");
}

// The row a refusal starts with ("row 12: ...") is a line of the file: an
// editor shows it there.
void checkRowNamed(std::string_view refusal, std::string_view bytes) {
  if (!refusal.starts_with("row "))
    return;
  std::size_t row = 0;
  for (std::size_t i = 4; i < refusal.size() && refusal[i] >= '0' && refusal[i] <= '9'; ++i)
    row = std::min<std::size_t>(row * 10 + static_cast<std::size_t>(refusal[i] - '0'), 1u << 30);
  std::size_t lines = 1;
  for (std::size_t i = 0; i < bytes.size(); ++i)
    lines +=
        bytes[i] == '\n' || (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n'));
  require(row >= 1 && row <= lines, "a refusal naming a row beyond the file's lines");
}

// The file with each LF made CR LF reads as the same statement, or is
// refused as well: lines are lines however they end.
void checkLineEnds(std::string_view input, std::string_view columns, const Statement &st,
                   bool refused) {
  if (input.find('\r') != std::string_view::npos)
    return;
  std::string crlf;
  for (char c : input)
    crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  Statement again;
  const bool refusedAgain = readCsvStatement(crlf, columns, again).has_value();
  require(refusedAgain == refused, "a file refused with one line end and read with the other");
  // The texts that quote a row show a CR by its code; the rest is the same.
  if (!refused)
    require(again.lines == st.lines && again.closingBalance == st.closingBalance &&
                again.columns == st.columns && again.format == st.format &&
                again.passedOver.size() == st.passedOver.size(),
            "a file read otherwise with CR LF");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char *>(data), size);
  const std::uint8_t seed = size > 0 ? data[size - 1] : 0;
  std::string_view columns;
  if (const auto newline = input.find('\n');
      newline != std::string_view::npos && newline < 200 &&
      input.substr(0, newline).find('=') != std::string_view::npos) {
    columns = input.substr(0, newline);
    input.remove_prefix(newline + 1);
  }
  checkScan(input);
  Statement st;
  const auto refused = readCsvStatement(input, columns, st);
  checkLineEnds(input, columns, st, refused.has_value());
  if (refused) {
    require(withoutControls(*refused, false), "a control character in a refusal");
    checkRowNamed(*refused, input);
    return 0;
  }
  checkLines(st);
  checkMatching(st, registerFor(st, seed));
  checkStanding(st, registerFor(st, seed), seed);
  return 0;
}
