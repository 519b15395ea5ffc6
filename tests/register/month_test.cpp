// The month's arithmetic on registers alone: the summary, the register a
// save at quit writes, and what of it the next month starts from.

#include "register/month.h"

#include "register/amount.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace pelkora {
namespace {

const std::string kTick(1, kCheckMark);

// An entry not ticked may still carry a mark that is no tick: a space where
// a tick was taken back, or any other character.
struct Check {
  const char *number;
  const char *amount;
  bool ticked = false;
  char otherMark = '\0';
};
struct Entry {
  const char *amount;
  bool ticked = false;
  char otherMark = '\0';
};

void putMark(FixedText<1> &mark, bool ticked, char otherMark) {
  if (ticked)
    mark.store(kTick);
  else if (otherMark != '\0')
    mark.store(std::string(1, otherMark));
}

// A register as the lists hold it: entries in slot order, the charges as
// typed, the previous balance as read.
struct Month {
  std::vector<Check> checks{};
  std::vector<Entry> atm{}, deposits{};
  const char *previous = "";
  const char *service = "", *miscellaneous = "", *automatic = "";
};

template <typename Item> std::vector<Item> times(int n, Item item) {
  return std::vector<Item>(static_cast<std::size_t>(n), item);
}

template <typename Item> std::vector<Item> operator+(std::vector<Item> a, std::vector<Item> b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

void putEntries(EntryList &slots, std::int32_t &count, const std::vector<Entry> &entries) {
  count = static_cast<std::int32_t>(entries.size());
  for (int i = 0; i < count; ++i) {
    const Entry &e = entries[static_cast<std::size_t>(i)];
    slots[i].amount.store(e.amount);
    putMark(slots[i].mark, e.ticked, e.otherMark);
  }
}

RegisterData registerOf(const Month &m) {
  RegisterData reg = startRegister();
  reg.checkCount = static_cast<std::int32_t>(m.checks.size());
  for (int i = 0; i < reg.checkCount; ++i) {
    const Check &c = m.checks[static_cast<std::size_t>(i)];
    reg.checks[i].number.store(c.number);
    reg.checks[i].amount.store(c.amount);
    putMark(reg.checks[i].mark, c.ticked, c.otherMark);
  }
  putEntries(reg.atmEntries, reg.atmCount, m.atm);
  putEntries(reg.deposits, reg.depositCount, m.deposits);
  reg.previousBalance = m.previous;
  reg.serviceCharge = m.service;
  reg.miscellaneousCharge = m.miscellaneous;
  reg.automaticWithdrawal = m.automatic;
  return reg;
}

// The largest amount a field holds.
constexpr const char *kLargest = "99,999.99";

// ---- The summary -----------------------------------------------------------

struct Summary {
  // checks, ATM, deposits; the same ticked; the charges above zero
  std::array<int, 7> counts;
  std::array<const char *, 7> totals;
  const char *checkbook, *statement;
};

struct SummaryCase {
  const char *name;
  Month month;
  Summary expected;
};

const SummaryCase kSummaryCases[] = {
    {"an empty register",
     {},
     {{0, 0, 0, 0, 0, 0, 0},
      {"      .00", "      .00", "      .00", "      .00", "      .00", "      .00", "      .00"},
      "      .00",
      "      .00"}},
    // 1,000.00 - 150.00 - 5.00 + 200.00 and 1,000.00 - 100.00 - 5.00.
    {"the checks, a deposit and a service charge",
     {.checks = {{" 101", "   100.00", true}, {" 102", "    50.00"}},
      .deposits = {{"   200.00"}},
      .previous = " 1,000.00",
      .service = "     5.00"},
     {{2, 0, 1, 1, 0, 0, 1},
      {"   150.00", "      .00", "   200.00", "   100.00", "      .00", "      .00", "     5.00"},
      " 1,045.00",
      "   895.00"}},
    // ATM withdrawals lower both balances, deposits raise them: 500.00 -
    // 20.00 - 40.00 - 2.50 + 70.00, and without the unticked check.
    {"withdrawals lower, deposits raise",
     {.checks = {{" 101", "    20.00"}},
      .atm = {{"    40.00", true}},
      .deposits = {{"    70.00", true}},
      .previous = "   500.00",
      .miscellaneous = "     2.50"},
     {{1, 1, 1, 0, 1, 1, 1},
      {"    20.00", "    40.00", "    70.00", "      .00", "    40.00", "    70.00", "     2.50"},
      "   507.50",
      "   527.50"}},
    {"a balance below zero",
     {.checks = {{" 101", "   123.45"}}},
     {{1, 0, 0, 0, 0, 0, 0},
      {"   123.45", "      .00", "      .00", "      .00", "      .00", "      .00", "      .00"},
      "<   123.45>",
      "      .00"}},
    // -100.00 - 50.00 on both sides.
    {"a previous balance below zero",
     {.atm = {{"    50.00", true}}, .previous = "<   100.00>"},
     {{0, 1, 0, 0, 1, 0, 0},
      {"      .00", "    50.00", "      .00", "      .00", "    50.00", "      .00", "      .00"},
      "<   150.00>",
      "<   150.00>"}},
    // Only a charge above zero counts; the charges lower both balances.
    {"charges typed as zero, left empty or below zero",
     {.previous = "    10.00",
      .service = "      .00",
      .miscellaneous = "",
      .automatic = "<    12.50>"},
     {{0, 0, 0, 0, 0, 0, 0},
      {"      .00", "      .00", "      .00", "      .00", "      .00", "      .00", "      .00"},
      "    10.00",
      "    10.00"}},
    {"three charges",
     {.service = "     1.00", .miscellaneous = "     2.00", .automatic = " 1,000.00"},
     {{0, 0, 0, 0, 0, 0, 3},
      {"      .00", "      .00", "      .00", "      .00", "      .00", "      .00", " 1,003.00"},
      "< 1,003.00>",
      "< 1,003.00>"}},
    // 200 checks and 20 withdrawals of 99,999.99 take 2,199,999,780 cents
    // out, more than 32 bits hold; the 20 deposits bring 199,999,980 back.
    {"full lists of the largest amount",
     {.checks = times(200, Check{"1000", kLargest}),
      .atm = times(20, Entry{kLargest, true}),
      .deposits = times(20, Entry{kLargest})},
     {{200, 20, 20, 0, 20, 0, 0},
      {"19,999,998.00", "1,999,999.80", "1,999,999.80", "      .00", "1,999,999.80", "      .00",
       "      .00"},
      "<19,999,998.00>",
      "<1,999,999.80>"}},
    // The same out and nothing back: a balance past the 32-bit range.
    {"full lists, nothing coming back in",
     {.checks = times(200, Check{"1000", kLargest, true}), .atm = times(20, Entry{kLargest, true})},
     {{200, 20, 0, 200, 20, 0, 0},
      {"19,999,998.00", "1,999,999.80", "      .00", "19,999,998.00", "1,999,999.80", "      .00",
       "      .00"},
      "<21,999,997.80>",
      "<21,999,997.80>"}},
    // 2,147,483,647 cents is the largest 32-bit value; one cent more.
    {"one cent past the largest 32-bit balance",
     {.deposits = {{"      .01", true}}, .previous = "21,474,836.47"},
     {{0, 0, 1, 0, 0, 1, 0},
      {"      .00", "      .00", "      .01", "      .00", "      .00", "      .01", "      .00"},
      "21,474,836.48",
      "21,474,836.48"}},
    // -2,147,483,648 cents is the smallest; one cent less.
    {"one cent past the smallest 32-bit balance",
     {.checks = {{" 101", "      .01", true}}, .previous = "<21,474,836.48>"},
     {{1, 0, 0, 1, 0, 0, 0},
      {"      .01", "      .00", "      .00", "      .01", "      .00", "      .00", "      .00"},
      "<21,474,836.49>",
      "<21,474,836.49>"}},
};

TEST(MonthTest, TheSummaryCountsTotalsAndBalances) {
  for (const SummaryCase &c : kSummaryCases) {
    SCOPED_TRACE(c.name);
    RegisterData reg = registerOf(c.month);
    computeSummary(reg);
    const std::array<int, 7> counts = {
        reg.checkCount,     reg.atmCount,           reg.depositCount, reg.markedCheckCount,
        reg.markedAtmCount, reg.markedDepositCount, reg.chargeCount};
    EXPECT_EQ(counts, c.expected.counts);
    for (std::size_t i = 0; i < 7; ++i)
      EXPECT_EQ(reg.summaryTotals[i], c.expected.totals[i]) << "line " << i + 1;
    EXPECT_EQ(reg.checkbookBalance, c.expected.checkbook);
    EXPECT_EQ(reg.statementBalance, c.expected.statement);
  }
}

// A tick is code 251 on an entry of the list. The mark of a tick taken back
// (a space), of an entry never ticked (code 0) or any other character is
// none, and neither is a tick left in a slot past the list; marked counts
// left stale by a removal are worked out again.
TEST(MonthTest, OnlyTicksOfListedEntriesCountOnTheStatementSide) {
  RegisterData reg = registerOf({.checks = {{" 101", "    10.00", true},
                                            {" 102", "    20.00", false, ' '},
                                            {" 103", "    40.00", false, 'Y'},
                                            {" 104", "    80.00", true}},
                                 .atm = {{"    30.00"}}});
  reg.checks[4].mark.store(kTick); // the slot after the list
  reg.checks[4].amount.store("   500.00");
  reg.atmEntries[1].mark.store(kTick);
  reg.markedCheckCount = 7;
  reg.markedAtmCount = 1;
  computeSummary(reg);

  EXPECT_EQ(reg.markedCheckCount, 2);
  EXPECT_EQ(reg.summaryTotals[3], "    90.00");
  EXPECT_EQ(reg.markedAtmCount, 0);
  EXPECT_EQ(reg.summaryTotals[4], "      .00");
  EXPECT_EQ(reg.checkbookBalance, "<   180.00>");
  EXPECT_EQ(reg.statementBalance, "<    90.00>");
}

// A count a damaged file or session made too large reads only the slots
// there are.
TEST(MonthTest, ACountPastTheSlotsIsHeldToThem) {
  RegisterData reg = registerOf(
      {.checks = times(200, Check{" 101", "     1.00"}), .atm = times(20, Entry{"     1.00"})});
  reg.checkCount = 5000;
  reg.atmCount = 21;
  reg.depositCount = -3;
  computeSummary(reg);
  EXPECT_EQ(reg.summaryTotals[0], "   200.00");
  EXPECT_EQ(reg.summaryTotals[1], "    20.00");
  EXPECT_EQ(reg.summaryTotals[2], "      .00");
  EXPECT_EQ(reg.checkbookBalance, "<   220.00>");
}

// ---- The register a save at quit writes --------------------------------------

// Entries in slot order, for comparing lists: "mark|number|amount" with a
// tick as "Y" and no mark as "-".
std::string markOf(const FixedText<1> &mark) {
  return isMarked(mark) ? "Y" : "-";
}
std::vector<std::string> checksOf(const RegisterData &reg) {
  std::vector<std::string> out;
  for (int i = 0; i < reg.checkCount; ++i)
    out.push_back(markOf(reg.checks[i].mark) + "|" + reg.checks[i].number.text() + "|" +
                  reg.checks[i].amount.text());
  return out;
}
std::vector<std::string> entriesOf(const EntryList &slots, int count) {
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i)
    out.push_back(markOf(slots[i].mark) + "|" + slots[i].amount.text());
  return out;
}

struct Saved {
  std::vector<std::string> checks, atm, deposits;
  const char *nextNumber;
  const char *statementBalance;
};

struct SaveCase {
  const char *name;
  Month month;
  // The number field after the last check, before the save: the proposal.
  const char *proposed;
  std::vector<InsertedEntry> inserted;
  Saved expected;
};

const std::vector<Check> kThreeChecks = {
    {" 101", "    10.00"}, {" 102", "    20.00", true}, {" 103", "    40.00"}};

const SaveCase kSaveCases[] = {
    {"nothing opened by Ins, the proposal kept",
     {.checks = kThreeChecks, .previous = "   100.00"},
     " 104",
     {},
     {{"-| 101|    10.00", "Y| 102|    20.00", "-| 103|    40.00"}, {}, {}, " 104", "    80.00"}},
    // Ins on the second check pushed the rest down and counted the blank
    // entry at once; a tick set on it counts nowhere.
    {"a blank check opened by Ins, ticked",
     {.checks = {{" 101", "    10.00"}, {"    ", "         ", true}, {" 102", "    20.00"}},
      .previous = "   100.00"},
     "    ",
     {{ListId::Checks, 1}},
     {{"-| 101|    10.00", "-| 102|    20.00"}, {}, {}, " 103", "   100.00"}},
    // A number typed into it does not make it an entry; only an amount does.
    {"a check opened by Ins with a number and no amount",
     {.checks = {{" 101", "    10.00"}, {" 555", "         "}, {" 102", "    20.00"}}},
     " 556",
     {{ListId::Checks, 1}},
     {{"-| 101|    10.00", "-| 102|    20.00"}, {}, {}, " 556", "      .00"}},
    // Remembered slots follow the entries opened after them: opened at 3
    // first, then at 1, the first is remembered at 4 by then.
    {"two blank checks, opened from the bottom up",
     {.checks = {{" 101", "    10.00"},
                 {"    ", "         "},
                 {" 102", "    20.00"},
                 {" 103", "    40.00"},
                 {"    ", "         "},
                 {" 104", "    80.00"}}},
     "    ",
     {{ListId::Checks, 4}, {ListId::Checks, 1}},
     {{"-| 101|    10.00", "-| 102|    20.00", "-| 103|    40.00", "-| 104|    80.00"},
      {},
      {},
      " 105",
      "      .00"}},
    {"two blank checks, opened from the top down",
     {.checks = {{" 101", "    10.00"},
                 {"    ", "         "},
                 {" 102", "    20.00"},
                 {"    ", "         "},
                 {" 103", "    40.00"}}},
     "    ",
     {{ListId::Checks, 1}, {ListId::Checks, 3}},
     {{"-| 101|    10.00", "-| 102|    20.00", "-| 103|    40.00"}, {}, {}, " 104", "      .00"}},
    // The withdrawal and deposit lists lose theirs too; ticks on their own
    // entries stay, for the history.
    {"blank withdrawals and deposits opened by Ins",
     {.atm = {{"    30.00", true}, {"         ", true}, {"    60.00"}},
      .deposits = {{"         "}, {"   500.00", true}}},
     " 100",
     {{ListId::Atm, 1}, {ListId::Deposits, 0}},
     {{}, {"Y|    30.00", "-|    60.00"}, {"Y|   500.00"}, " 100", "   470.00"}},
    // With the proposal blank the next number follows the last numbered
    // check; after 9999 the numbering starts again.
    {"the next number carried after the last numbered check",
     {.checks = {{" 101", "    10.00"}, {"    ", "     5.00"}}},
     "    ",
     {},
     {{"-| 101|    10.00", "-|    |     5.00"}, {}, {}, " 102", "      .00"}},
    {"the next number after 9999",
     {.checks = {{"9999", "    10.00"}}},
     "    ",
     {},
     {{"-|9999|    10.00"}, {}, {}, "   1", "      .00"}},
    // With 200 checks the proposal lives in the spare number field.
    {"full lists, the proposal in the spare field",
     {.checks =
          times(199, Check{" 100", "     1.00", true}) + std::vector<Check>{{"1299", "     1.00"}},
      .atm = times(20, Entry{"     1.00"}),
      .deposits = times(20, Entry{"     1.00"})},
     "    ",
     {},
     {times(199, std::string("Y| 100|     1.00")) + std::vector<std::string>{"-|1299|     1.00"},
      times(20, std::string("-|     1.00")), times(20, std::string("-|     1.00")), "1300",
      "<   199.00>"}},
};

TEST(MonthTest, TheSaveLeavesOutBlankEntriesCarriesTheNumberAndWorksOutTheBalances) {
  for (const SaveCase &c : kSaveCases) {
    SCOPED_TRACE(c.name);
    RegisterData reg = registerOf(c.month);
    nextNumberSlot(reg).store(c.proposed);
    const RegisterData saved = prepareMonthSave(reg, c.inserted);
    EXPECT_EQ(checksOf(saved), c.expected.checks);
    EXPECT_EQ(entriesOf(saved.atmEntries, saved.atmCount), c.expected.atm);
    EXPECT_EQ(entriesOf(saved.deposits, saved.depositCount), c.expected.deposits);
    EXPECT_EQ(nextNumberSlot(saved).text(), c.expected.nextNumber);
    EXPECT_EQ(saved.statementBalance, c.expected.statementBalance);
  }
}

// ---- What the next month starts from ------------------------------------------

struct NextCase {
  const char *name;
  Month month;
  const char *proposed;
  Saved expected; // statementBalance unused
};

const NextCase kNextCases[] = {
    {"ticked checks leave, the others keep their order and the proposal",
     {.checks = {{" 101", "    10.00", true},
                 {" 102", "    20.00"},
                 {" 103", "    40.00", true},
                 {" 104", "    80.00"}}},
     " 105",
     {{"-| 102|    20.00", "-| 104|    80.00"}, {}, {}, " 105", ""}},
    {"a mark that is no tick stays",
     {.checks = {{" 101", "    10.00", false, ' '}}, .atm = {{"    30.00", false, 'N'}}},
     " 102",
     {{"-| 101|    10.00"}, {"-|    30.00"}, {}, " 102", ""}},
    {"every check of a full list ticked",
     {.checks = times(200, Check{" 100", "     1.00", true})},
     "1300",
     {{}, {}, {}, "1300", ""}},
    {"a full list with nothing ticked",
     {.checks = times(200, Check{" 100", "     1.00"})},
     "1300",
     {times(200, std::string("-| 100|     1.00")), {}, {}, "1300", ""}},
    {"full withdrawal and deposit lists",
     {.atm = times(10, Entry{"     1.00", true}) + times(10, Entry{"     2.00"}),
      .deposits = times(20, Entry{"     3.00", true})},
     " 100",
     {{}, times(10, std::string("-|     2.00")), {}, " 100", ""}},
};

TEST(MonthTest, TheNextMonthKeepsTheEntriesNotTicked) {
  for (const NextCase &c : kNextCases) {
    SCOPED_TRACE(c.name);
    RegisterData reg = registerOf(c.month);
    nextNumberSlot(reg).store(c.proposed);
    const RegisterData next = withoutTickedEntries(reg);
    EXPECT_EQ(checksOf(next), c.expected.checks);
    EXPECT_EQ(entriesOf(next.atmEntries, next.atmCount), c.expected.atm);
    EXPECT_EQ(entriesOf(next.deposits, next.depositCount), c.expected.deposits);
    EXPECT_EQ(nextNumberSlot(next).text(), c.expected.nextNumber);
    EXPECT_EQ(next.markedCheckCount + next.markedAtmCount + next.markedDepositCount, 0);
  }
}

// Past the kept entries the slots hold nothing: the moved-up entries leave
// no copy behind that a later count could take in again.
TEST(MonthTest, TheNextMonthsFreeSlotsAreNeverWritten) {
  RegisterData reg = registerOf({.checks = {{" 101", "    10.00", true}, {" 102", "    20.00"}},
                                 .atm = {{"    30.00", true}, {"    60.00"}}});
  nextNumberSlot(reg).store(" 103");
  const RegisterData next = withoutTickedEntries(reg);
  ASSERT_EQ(next.checkCount, 1);
  EXPECT_EQ(next.checks[1].number.text(), " 103");
  EXPECT_TRUE(next.checks[1].mark.neverWritten());
  EXPECT_TRUE(next.checks[1].amount.neverWritten());
  EXPECT_TRUE(next.checks[2].number.neverWritten());
  ASSERT_EQ(next.atmCount, 1);
  EXPECT_TRUE(next.atmEntries[1].amount.neverWritten());
}

} // namespace
} // namespace pelkora
