// Finding what explains a difference from the bank, without a screen: a
// month made to have each cause, and the same month where it is absent.

#include "statement/causes.h"

#include "register/amount.h"
#include "register/month.h"
#include "support/register_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace pelkora {
namespace {

using testing::addCheck;
using testing::addEntry;
using testing::monthLines;
constexpr std::int64_t kStatementBalance = testing::kMonthStatementBalance;

// The month the tests of the causes share (support/register_fixtures.h).
RegisterData month() {
  RegisterData reg = startRegister();
  testing::fillMonth(reg);
  return reg;
}

CausePlace entry(ListId list, int slot) {
  return {CausePlace::Kind::Entry, list, slot};
}
CausePlace line(int index) {
  return {CausePlace::Kind::Line, ListId::Checks, index};
}

// The cause a month must list first.
struct First {
  CauseKind kind;
  CausePlace place;
  std::int64_t accounts;        // how much of the difference it makes
  std::int64_t rightAmount = 0; // where the cause says what is right
  std::optional<CausePlace> other = std::nullopt;
};

using Change = std::function<void(RegisterData &)>;
using FileChange = std::function<void(std::vector<StatementLine> &)>;
const Change kAsIs = [](RegisterData &) {};
const FileChange kNoFile = nullptr;
const FileChange kFileAsIs = [](std::vector<StatementLine> &) {};

struct Case {
  const char *name;
  std::int64_t difference; // the bank's closing balance less the statement balance
  Change change;
  // With a statement file: monthLines changed so.
  FileChange file;
  std::optional<std::int64_t> lastSaved;
  std::optional<First> first; // none: nothing is listed
  // Kinds that must not be listed at all.
  std::vector<CauseKind> absent = {};
};

const Case kCases[] = {
    // A missed tick: the bank has less by check 103, more by the deposit.
    {"check not ticked",
     -3310,
     kAsIs,
     kNoFile,
     {},
     First{CauseKind::NotTicked, entry(ListId::Checks, 2), -3310}},
    {"deposit not ticked",
     7525,
     kAsIs,
     kNoFile,
     {},
     First{CauseKind::NotTicked, entry(ListId::Deposits, 1), 7525}},
    // The bank has more by 33.10: ticking check 103 would make it worse.
    {"an unticked check the wrong way",
     3310,
     kAsIs,
     kNoFile,
     {},
     std::nullopt,
     {CauseKind::NotTicked}},
    // A tick too many: the bank has more by check 101, less by the deposit.
    {"check ticked",
     4500,
     kAsIs,
     kNoFile,
     {},
     First{CauseKind::TickedNotListed, entry(ListId::Checks, 0), 4500},
     {CauseKind::NotTicked}},
    {"deposit ticked",
     -50000,
     kAsIs,
     kNoFile,
     {},
     First{CauseKind::TickedNotListed, entry(ListId::Deposits, 0), -50000}},
    {"two not ticked",
     -7310,
     kAsIs,
     kNoFile,
     {},
     First{CauseKind::TwoNotTicked, entry(ListId::Checks, 2), -7310, 0, entry(ListId::Atm, 1)}},
    {"a check and a deposit not ticked",
     4215,
     kAsIs,
     kNoFile,
     {},
     First{CauseKind::TwoNotTicked, entry(ListId::Checks, 2), 4215, 0, entry(ListId::Deposits, 1)}},
    // 125.00 typed for the bank's 152.00: the bank has 27.00 less.
    {"transposed",
     -2700,
     kAsIs,
     kNoFile,
     {},
     First{CauseKind::Transposed, entry(ListId::Checks, 1), -2700, 15200}},
    // Nine cents less is no swap of neighbouring digits of any amount here.
    {"a multiple of 9 no swap makes",
     -9,
     kAsIs,
     kNoFile,
     {},
     std::nullopt,
     {CauseKind::Transposed}},
    // 45.00 typed for 4.50: the bank has 40.50 more.
    {"ten times too large",
     4050,
     kAsIs,
     kNoFile,
     {},
     First{CauseKind::Scaled, entry(ListId::Checks, 0), 4050, 450}},
    // A withdrawal of 600.00 typed as 60.00: the bank has 540.00 less.
    {"ten times too small",
     -54000,
     kAsIs,
     kNoFile,
     {},
     First{CauseKind::Scaled, entry(ListId::Atm, 0), -54000, 60000}},
    // 125.00 typed for 1.25.
    {"a hundred times too large",
     12375,
     kAsIs,
     kNoFile,
     {},
     First{CauseKind::Scaled, entry(ListId::Checks, 1), 12375, 125}},
    // The ATM withdrawal of 60.00 was a deposit: the bank has 120.00 more.
    {"deposit typed as a withdrawal",
     12000,
     kAsIs,
     kNoFile,
     {},
     First{CauseKind::WrongList, entry(ListId::Atm, 0), 12000}},
    {"withdrawal typed as a deposit",
     -100000,
     kAsIs,
     kNoFile,
     {},
     First{CauseKind::WrongList, entry(ListId::Deposits, 0), -100000}},
    // A service charge of 25.00 typed for 2.50: the bank has 22.50 more.
    {"a charge ten times too large",
     2250,
     [](RegisterData &r) { r.serviceCharge = formatCents(2500); },
     kNoFile,
     {},
     First{CauseKind::Scaled, {CausePlace::Kind::ServiceCharge}, 2250, 250}},
    // The last save left 1,010.00, not the 1,000.00 the Other panel has:
    // the whole difference, or a part of it beside a tick missed.
    {"previous balance", 1000, kAsIs, kNoFile, 101000,
     First{CauseKind::PreviousBalance, {CausePlace::Kind::PreviousBalance}, 1000, 101000}},
    {"previous balance, a part", 1000 - 3310, kAsIs, kNoFile, 101000,
     First{CauseKind::PreviousBalance, {CausePlace::Kind::PreviousBalance}, 1000, 101000}},
    {"previous balance as the last save left it",
     -3310,
     kAsIs,
     kNoFile,
     100000,
     First{CauseKind::NotTicked, entry(ListId::Checks, 2), -3310},
     {CauseKind::PreviousBalance}},
    // A blank entry opened by Ins is no entry: it explains nothing.
    {"a blank entry",
     -3310,
     [](RegisterData &r) { r.atmEntries[static_cast<std::size_t>(r.atmCount++)] = EntryRecord{}; },
     kNoFile,
     {},
     First{CauseKind::NotTicked, entry(ListId::Checks, 2), -3310}},

    // With a statement file. The bank's check 102 is 152.00: a fact, not a
    // guess of a swap.
    {"a line differs from its check",
     -2700,
     kAsIs,
     [](std::vector<StatementLine> &l) { l[1].cents = -15200; },
     {},
     First{CauseKind::LineDiffers, entry(ListId::Checks, 1), -2700, 15200},
     {CauseKind::Transposed}},
    // Not ticked, check 102 does not count; the bank's line does.
    {"a line differs from a check not ticked",
     -15200,
     [](RegisterData &r) { r.checks[1].mark.store(" "); },
     [](std::vector<StatementLine> &l) { l[1].cents = -15200; },
     {},
     First{CauseKind::LineDiffers, entry(ListId::Checks, 1), -15200, 15200}},
    {"a line the register lacks",
     -2000,
     kAsIs,
     [](std::vector<StatementLine> &l) {
       l.push_back({"2026-11-20", "ATM MAIN ST", -2000, "", LineType::Atm});
     },
     {},
     First{CauseKind::LineMissing, line(4), -2000}},
    {"a charge of the file not on the Other panel",
     -850,
     kAsIs,
     [](std::vector<StatementLine> &l) {
       l.push_back({"2026-11-30", "SERVICE CHARGE", -850, "", LineType::ServiceCharge});
     },
     {},
     First{CauseKind::ServiceCharge, {CausePlace::Kind::ServiceCharge}, -850, 850}},
    // Typed as the miscellaneous charge, it is there; the line the register
    // lacks is what is left.
    {"the file's charge on another row",
     -2000,
     [](RegisterData &r) { r.miscellaneousCharge = formatCents(850); },
     [](std::vector<StatementLine> &l) {
       l.push_back({"2026-11-30", "SERVICE CHARGE", -850, "", LineType::ServiceCharge});
       l.push_back({"2026-11-20", "ATM MAIN ST", -2000, "", LineType::Atm});
     },
     {},
     First{CauseKind::LineMissing, line(5), -2000},
     {CauseKind::ServiceCharge}},
    // A fee refunded is money in the register lacks, no charge: nothing
    // says the Other panel should hold a charge below zero.
    {"a fee refunded",
     600,
     kAsIs,
     [](std::vector<StatementLine> &l) {
       l.push_back({"2026-11-30", "FEE REFUND", 600, "", LineType::ServiceCharge});
     },
     {},
     First{CauseKind::LineMissing, line(4), 600},
     {CauseKind::ServiceCharge}},
    // The file lists no withdrawal of 60.00, yet it is ticked.
    {"ticked, on no line of the file",
     6000,
     kAsIs,
     [](std::vector<StatementLine> &l) { l.erase(l.begin() + 2); },
     {},
     First{CauseKind::TickedNotListed, entry(ListId::Atm, 0), 6000}},
    // A ticked entry the file lists as typed is on the statement: check 101
    // of 45.00 is no tick too many.
    {"ticked as the file lists it",
     4500,
     kAsIs,
     kFileAsIs,
     {},
     std::nullopt,
     {CauseKind::TickedNotListed}},
    // The file lists the withdrawal of 40.00, which is not ticked.
    {"listed, not ticked",
     -4000,
     kAsIs,
     [](std::vector<StatementLine>
            &l) { l.push_back({"2026-11-21", "ATM", -4000, "", LineType::Atm}); },
     {},
     First{CauseKind::NotTicked, entry(ListId::Atm, 1), -4000}},
    // Check 103 would make the difference if ticked, but the file does not
    // list it.
    {"not ticked, not on the file",
     -3310,
     kAsIs,
     kFileAsIs,
     {},
     std::nullopt,
     {CauseKind::NotTicked, CauseKind::TwoNotTicked}},
};

// The statement balance of a month as the summary works it out.
std::int64_t statementBalanceOf(RegisterData reg) {
  computeSummary(reg);
  return amountValue(reg.statementBalance);
}

Statement statementOf(const Case &c) {
  Statement st;
  st.lines = monthLines();
  if (c.file)
    c.file(st.lines);
  return st;
}

TEST(Causes, EachCauseIsFoundOnAMonthMadeToHaveItAndOnlyThere) {
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    RegisterData reg = month();
    c.change(reg);
    const Statement st = statementOf(c);
    const DifferenceSources sources{statementBalanceOf(reg) + c.difference, c.file ? &st : nullptr,
                                    c.lastSaved};
    const FoundCauses found = findCauses(reg, sources);
    EXPECT_EQ(found.difference, c.difference);
    if (!c.first) {
      EXPECT_TRUE(found.causes.empty()) << found.causes.size() << " listed";
    } else {
      ASSERT_FALSE(found.causes.empty());
      const Cause &first = found.causes.front();
      EXPECT_EQ(first.kind, c.first->kind);
      EXPECT_EQ(first.place, c.first->place);
      EXPECT_EQ(first.accounts, c.first->accounts);
      if (c.first->rightAmount != 0) {
        EXPECT_EQ(first.rightAmount, c.first->rightAmount);
      }
      EXPECT_EQ(first.other, c.first->other);
    }
    for (const CauseKind kind : c.absent)
      for (const Cause &cause : found.causes)
        EXPECT_NE(cause.kind, kind) << "listed at slot " << cause.place.slot;
  }
}

// Those that make the whole difference come first, in the order of their
// kinds; a fact that makes only part of it comes after them.
TEST(Causes, TheWholeDifferenceFirstThenTheFactsOfAPart) {
  RegisterData reg = month();
  addEntry(reg, ListId::Deposits, 4500, false); // slot 2
  const FoundCauses found =
      findCauses(reg, {statementBalanceOf(reg) + 4500, nullptr, std::int64_t{100500}});
  std::vector<std::pair<CauseKind, CausePlace>> listed;
  for (const Cause &c : found.causes)
    listed.emplace_back(c.kind, c.place);
  const std::vector<std::pair<CauseKind, CausePlace>> expected = {
      {CauseKind::NotTicked, entry(ListId::Deposits, 2)},
      {CauseKind::TickedNotListed, entry(ListId::Checks, 0)},
      {CauseKind::PreviousBalance, {CausePlace::Kind::PreviousBalance}},
  };
  EXPECT_EQ(listed, expected);
  EXPECT_EQ(found.causes.back().accounts, 500);
}

// A line put into the miscellaneous charge from the statement's panel is
// in the register there: only the line no list or charge holds is missing.
TEST(Causes, ALineInTheOtherPanelIsNotMissing) {
  RegisterData reg = month();
  reg.miscellaneousCharge = formatCents(2000);
  Statement st;
  st.lines = monthLines();
  st.lines.push_back({"2026-11-25", "WIRE FEE", -2000, "", LineType::Other});
  st.lines.push_back({"2026-11-26", "ATM MAIN ST", -1500, "", LineType::Atm});
  const FoundCauses found =
      findCauses(reg, {statementBalanceOf(reg) - 1500, &st, std::nullopt, {4}});
  ASSERT_EQ(found.causes.size(), 1u);
  EXPECT_EQ(found.causes[0].kind, CauseKind::LineMissing);
  EXPECT_EQ(found.causes[0].place, line(5));
}

// Where the file shows it, a tick missed or one too many is a fact, listed
// for the part of the difference it makes: here the bank's withdrawal of
// 20.00 the register lacks, check 101 on the file but not ticked, and the
// deposit of 75.25 ticked though no line lists it.
TEST(Causes, WithAFileTicksMissedOrTooManyAreFactsOfAPart) {
  RegisterData reg = month();
  reg.checks[0].mark.store(" ");
  reg.deposits[1].mark.store(std::string(1, kCheckMark));
  Statement st;
  st.lines = monthLines();
  st.lines.push_back({"2026-11-20", "ATM MAIN ST", -2000, "", LineType::Atm});
  const std::int64_t difference = -2000 - 4500 - 7525;
  const FoundCauses found = findCauses(reg, {statementBalanceOf(reg) + difference, &st, {}});
  EXPECT_EQ(found.difference, difference);
  std::vector<std::tuple<CauseKind, CausePlace, std::int64_t>> listed;
  for (const Cause &c : found.causes)
    listed.emplace_back(c.kind, c.place, c.accounts);
  const std::vector<std::tuple<CauseKind, CausePlace, std::int64_t>> expected = {
      {CauseKind::LineMissing, line(4), -2000},
      {CauseKind::NotTicked, entry(ListId::Checks, 0), -4500},
      {CauseKind::TickedNotListed, entry(ListId::Deposits, 1), -7525},
  };
  EXPECT_EQ(listed, expected);
}

// A line reconciled before explains nothing: it was counted in the month
// that reconciled it, the service charge included. An older line is as the
// panel shows it: missing where it would tick nothing, and listing the
// entry it would tick otherwise.
TEST(Causes, LinesReconciledBeforeExplainNothingAndOlderOnesAreAsOffered) {
  const RegisterData reg = month();
  Statement st;
  st.lines = monthLines();
  st.lines.push_back({"2026-10-28", "CHECK 99", -9900, "99", LineType::Check});
  st.lines.push_back({"2026-10-31", "MONTHLY SERVICE CHARGE", -500, "", LineType::ServiceCharge});
  st.lines.push_back({"2026-10-29", "ATM AIRPORT", -2500, "", LineType::Atm});
  st.lines.push_back({"2026-10-29", "ATM MAIN ST", -4000, "", LineType::Atm});
  std::vector<Standing> standing(4, Standing::New);
  for (const Standing s :
       {Standing::ReconciledBefore, Standing::ReconciledBefore, Standing::Older, Standing::Older})
    standing.push_back(s);
  const std::int64_t difference = -2500 - 4000;
  const auto listed = [&](const std::vector<Standing> &stands) {
    const FoundCauses found =
        findCauses(reg, {statementBalanceOf(reg) + difference, &st, std::nullopt, {}, stands});
    std::vector<std::tuple<CauseKind, CausePlace, std::int64_t>> out;
    for (const Cause &c : found.causes)
      out.emplace_back(c.kind, c.place, c.accounts);
    return out;
  };
  const std::vector<std::tuple<CauseKind, CausePlace, std::int64_t>> expected = {
      {CauseKind::LineMissing, line(6), -2500},
      {CauseKind::NotTicked, entry(ListId::Atm, 1), -4000},
  };
  EXPECT_EQ(listed(standing), expected);
  // Without the standing, the lines reconciled before would pass for
  // lines the register lacks.
  const auto plain = listed({});
  EXPECT_NE(std::find(plain.begin(), plain.end(),
                      std::make_tuple(CauseKind::LineMissing, line(4), std::int64_t{-9900})),
            plain.end());
}

TEST(Causes, NothingWithoutADifference) {
  const RegisterData reg = month();
  Statement st;
  st.lines = monthLines();
  st.lines.push_back({"2026-11-20", "ATM MAIN ST", -2000, "", LineType::Atm});
  // A line the register lacks and a previous balance that is not the last
  // save's are no cause of a difference there is not.
  const FoundCauses found = findCauses(reg, {kStatementBalance, &st, std::int64_t{90000}});
  EXPECT_EQ(found.difference, 0);
  EXPECT_TRUE(found.causes.empty());
}

// Twenty withdrawals of 10.00 not ticked make 190 pairs of 20.00. Those of
// the first would fill the list, all naming it: each is in two pairs at
// most, so that every one is named, and the pairs left out are counted.
TEST(Causes, ManyEqualEntriesAreEachInTwoPairsAtMost) {
  RegisterData reg = startRegister();
  for (int i = 0; i < kMaxEntries; ++i)
    addEntry(reg, ListId::Atm, 1000, false);
  const FoundCauses found = findCauses(reg, {-2000, nullptr, std::nullopt});
  std::vector<int> pairsOf(static_cast<std::size_t>(kMaxEntries), 0);
  for (const Cause &c : found.causes) {
    ASSERT_EQ(c.kind, CauseKind::TwoNotTicked);
    ASSERT_TRUE(c.other);
    ++pairsOf[static_cast<std::size_t>(c.place.slot)];
    ++pairsOf[static_cast<std::size_t>(c.other->slot)];
  }
  for (int slot = 0; slot < kMaxEntries; ++slot) {
    EXPECT_GE(pairsOf[static_cast<std::size_t>(slot)], 1) << "row " << slot + 1;
    EXPECT_LE(pairsOf[static_cast<std::size_t>(slot)], 2) << "row " << slot + 1;
  }
  EXPECT_EQ(found.causes.size() + found.pairsLeftOut, 190u);
  EXPECT_FALSE(found.more);
}

// Sixty checks of 10.00 make more pairs than are shown even so: the list
// stops at kMostCauses and says that there are more.
TEST(Causes, AListOfManyStopsAndSaysSo) {
  RegisterData reg = startRegister();
  for (int number = 101; number <= 160; ++number)
    addCheck(reg, std::to_string(number), 1000, false);
  const FoundCauses found = findCauses(reg, {-2000, nullptr, std::nullopt});
  EXPECT_EQ(found.causes.size(), kMostCauses);
  EXPECT_TRUE(found.more);
  EXPECT_EQ(found.causes.front().kind, CauseKind::TwoNotTicked);
  EXPECT_EQ(found.pairsLeftOut, 60u * 59 / 2 - kMostCauses);
}

// Counts a damaged file could give are kept to the lists' slots.
TEST(Causes, DamagedCountsStayInsideTheLists) {
  RegisterData reg = month();
  reg.checkCount = 1000;
  reg.atmCount = -3;
  reg.depositCount = kMaxEntries + 1;
  Statement st;
  st.lines = monthLines();
  const FoundCauses found = findCauses(reg, {-123, &st, std::nullopt});
  for (const Cause &c : found.causes) {
    if (c.place.kind == CausePlace::Kind::Entry) {
      EXPECT_LT(c.place.slot, listCapacity(c.place.list));
    }
  }
}

} // namespace
} // namespace pelkora
