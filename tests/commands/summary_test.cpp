#include "commands/summary.h"

#include "register/amount.h"
#include "register/month.h"
#include "support/scenario.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace pelkora {
namespace {

using testing::elementAt;
using testing::Scenario;

constexpr char kMark = static_cast<char>(251);
constexpr std::uint8_t kFullBlock = 219;

// The panel as F9 opens it: frame and blank inside, then the contents.
void openSummary(Context &ctx) {
  clearRect(ctx, 19, 67, 3, 23);
  drawBox(ctx, 19, 67, 3, 23);
  computeSummary(ctx.reg);
  showSummary(ctx);
}

void addCheck(RegisterData &reg, const char *number, const char *amount, bool marked) {
  CheckRecord &c = reg.checks[reg.checkCount++];
  c.number.store(number);
  c.amount.store(amount);
  if (marked)
    c.mark.store(std::string(1, kMark));
}

void addEntry(EntryList &list, std::int32_t &count, const char *amount, bool marked) {
  EntryRecord &e = list[count++];
  e.amount.store(amount);
  if (marked)
    e.mark.store(std::string(1, kMark));
}

// One row of the inside of the frame, columns 21 to 66, from texts placed at
// their screen columns.
std::string inside(std::vector<std::pair<int, std::string>> pieces) {
  std::string row(46, ' ');
  for (const auto &[column, text] : pieces)
    row.replace(static_cast<std::size_t>(column - 21), text.size(), text);
  return row;
}

// The worked example: previous balance 1,000.00, a marked check of 100.00,
// an unmarked one of 50.00, an unmarked deposit of 200.00, a service charge
// of 5.00.
void fillWorkedExample(RegisterData &reg) {
  reg.previousBalance = " 1,000.00";
  addCheck(reg, " 101", "   100.00", true);
  addCheck(reg, " 102", "    50.00", false);
  addEntry(reg.deposits, reg.depositCount, "   200.00", false);
  reg.serviceCharge = "     5.00";
}

TEST(SummaryTest, WorkedExampleComputesAndShowsThePanel) {
  Scenario s;
  fillWorkedExample(s.ctx.reg);
  openSummary(s.ctx);

  const RegisterData &reg = s.ctx.reg;
  EXPECT_EQ(reg.chargeCount, 1);
  EXPECT_EQ(reg.summaryTotals[0], "   150.00");
  EXPECT_EQ(reg.summaryTotals[2], "   200.00");
  EXPECT_EQ(reg.summaryTotals[3], "   100.00");
  EXPECT_EQ(reg.summaryTotals[6], "     5.00");
  EXPECT_EQ(reg.checkbookBalance, " 1,045.00");
  EXPECT_EQ(reg.statementBalance, "   895.00");

  const std::vector<std::string> expected = {
      inside({}), // row 4
      inside({{39, "S U M M A R Y"}}),
      inside({{24, "Checkbook"}}),
      inside({{33, "  2"}, {37, "checks"}, {45, ". . . . "}, {55, "   150.00"}}),
      inside({{33, "  0"}, {37, "atm/withdrawals"}, {55, "      .00"}}),
      inside({{33, "  1"}, {37, "deposits"}, {47, ". . . "}, {55, "   200.00"}}),
      inside({}),
      inside({{24, "Statement"}}),
      inside({{33, "  1"}, {37, "checks"}, {45, ". . . . "}, {55, "   100.00"}}),
      inside({{33, "  0"}, {37, "atm/withdrawals"}, {55, "      .00"}}),
      inside({{33, "  0"}, {37, "deposits"}, {47, ". . . "}, {55, "      .00"}}),
      inside({{24, "Miscellaneous"}}),
      inside({{33, "  1"}, {37, "others"}, {45, ". . . . "}, {55, "     5.00"}}),
      inside({}),
      inside({{24, "Previous balance . . . . . ."}, {55, " 1,000.00"}}),
      inside({}),
      inside({{24, "Checkbook balance  . . . . ."}, {55, " 1,045.00"}}),
      inside({{24, "Statement balance  . . . . ."}, {55, "   895.00"}}),
      inside({}), // row 22
  };
  for (int row = 4; row <= 22; ++row) {
    SCOPED_TRACE("row " + std::to_string(row));
    EXPECT_EQ(s.text(row, 21, 46), elementAt(expected, row - 4));
    EXPECT_EQ(s.cell(row, 20).ch, kFullBlock);
    EXPECT_EQ(s.cell(row, 67).ch, kFullBlock);
  }
}

TEST(SummaryTest, NegativeBalanceStartsOneColumnLeft) {
  Scenario s;
  addCheck(s.ctx.reg, " 101", "   123.45", false);
  openSummary(s.ctx);

  EXPECT_EQ(s.ctx.reg.checkbookBalance, "<   123.45>");
  EXPECT_EQ(s.text(20, 53, 13), " <   123.45> ");
  EXPECT_EQ(s.text(21, 54, 11), std::string(" ") + "      .00" + " ");
}

TEST(SummaryTest, EmptyRegisterShowsZeroEverywhere) {
  Scenario s;
  openSummary(s.ctx);

  const RegisterData &reg = s.ctx.reg;
  for (const std::string &total : reg.summaryTotals)
    EXPECT_EQ(total, "      .00");
  EXPECT_EQ(reg.checkbookBalance, "      .00");
  EXPECT_EQ(reg.statementBalance, "      .00");
  for (int row : {7, 8, 9, 12, 13, 14, 16}) {
    SCOPED_TRACE("row " + std::to_string(row));
    EXPECT_EQ(s.text(row, 33, 3), "  0");
    EXPECT_EQ(s.text(row, 55, 9), "      .00");
  }
  EXPECT_EQ(s.text(18, 52, 15), std::string(15, ' ')); // no previous balance
}

TEST(SummaryTest, ChargesCountOnlyAboveZero) {
  Scenario s;
  RegisterData &reg = s.ctx.reg;
  reg.serviceCharge = "      .00"; // typed as 0
  reg.miscellaneousCharge = "";    // never typed
  reg.automaticWithdrawal = "    12.50";
  computeSummary(reg);
  EXPECT_EQ(reg.chargeCount, 1);
  EXPECT_EQ(reg.summaryTotals[6], "    12.50");
  EXPECT_EQ(reg.statementBalance, "<    12.50>");
}

TEST(SummaryTest, MarkingEveryEntryMakesTheBalancesEqual) {
  Scenario s;
  RegisterData &reg = s.ctx.reg;
  reg.previousBalance = "   500.00";
  addCheck(reg, " 101", "    20.00", true);
  addEntry(reg.atmEntries, reg.atmCount, "    40.00", true);
  addEntry(reg.deposits, reg.depositCount, "    70.00", true);
  computeSummary(reg);
  EXPECT_EQ(reg.checkbookBalance, "   510.00");
  EXPECT_EQ(reg.statementBalance, reg.checkbookBalance);
}

// Counts on the statement side follow the entries the totals cover: a mark
// left in a slot below the list, or a stale count after a marked entry was
// removed, does not show.
TEST(SummaryTest, MarkedCountsAreRecomputedFromTheListedEntries) {
  Scenario s;
  RegisterData &reg = s.ctx.reg;
  addCheck(reg, " 101", "    10.00", true);
  addCheck(reg, " 102", "    20.00", false);
  addCheck(reg, " 103", "    30.00", true);
  reg.checks[3].mark.store(std::string(1, kMark)); // below the list
  reg.markedCheckCount = 5;                        // as left by removals
  addEntry(reg.atmEntries, reg.atmCount, "    10.00", false);
  reg.atmEntries[1].mark.store(std::string(1, kMark));
  reg.markedAtmCount = 1;
  reg.markedDepositCount = 2;
  openSummary(s.ctx);

  EXPECT_EQ(reg.markedCheckCount, 2);
  EXPECT_EQ(reg.markedAtmCount, 0);
  EXPECT_EQ(reg.markedDepositCount, 0);
  EXPECT_EQ(s.text(12, 33, 3), "  2");
  EXPECT_EQ(s.text(12, 55, 9), "    40.00");
  EXPECT_EQ(s.text(13, 33, 3), "  0");
  EXPECT_EQ(s.text(14, 33, 3), "  0");
}

// Every slot holding the largest amount: totals of eight and more digits,
// sums far past what 32 bits of cents hold once balances are worked out.
TEST(SummaryTest, FullListsOfLargestAmountsNeverOverflow) {
  Scenario s;
  RegisterData &reg = s.ctx.reg;
  for (int i = 0; i < kMaxChecks; ++i)
    addCheck(reg, "1000", "99,999.99", true);
  for (int i = 0; i < kMaxEntries; ++i) {
    addEntry(reg.atmEntries, reg.atmCount, "99,999.99", true);
    addEntry(reg.deposits, reg.depositCount, "99,999.99", false);
  }
  reg.previousBalance = "<99,999.99>";
  computeSummary(reg);

  EXPECT_EQ(reg.summaryTotals[0], "19,999,998.00");
  EXPECT_EQ(reg.summaryTotals[1], "1,999,999.80");
  EXPECT_EQ(reg.summaryTotals[2], "1,999,999.80");
  EXPECT_EQ(amountValue(reg.checkbookBalance), -9'999'999LL - 1'999'999'800LL);
  EXPECT_EQ(reg.checkbookBalance, "<20,099,997.99>");
  EXPECT_EQ(reg.statementBalance, "<22,099,997.79>");
}

// Wide totals and balances keep their digits in the columns of the others
// (cents in 62..63, a negative form's ">" in 64), shown whole inside the
// frame; the dot leader makes room, with a blank before the amount.
TEST(SummaryTest, WideAmountsStayAlignedAndInsideTheFrame) {
  Scenario s;
  RegisterData &reg = s.ctx.reg;
  for (int i = 0; i < kMaxChecks; ++i)
    addCheck(reg, "1000", "99,999.99", true);
  for (int i = 0; i < 5; ++i)
    addEntry(reg.deposits, reg.depositCount, "99,999.99", false);
  reg.previousBalance = "123,456.78";
  openSummary(s.ctx);

  struct Case {
    int row;
    const char *label;
    const char *amount;
    int firstColumn;
  } const kCases[] = {
      {7, "checks", "19,999,998.00", 51},
      {9, "deposits", "499,999.95", 54},
      {12, "checks", "19,999,998.00", 51},
      {18, "Previous balance", "123,456.78", 54},
      {20, "Checkbook balance", "<19,376,541.27>", 50},
      {21, "Statement balance", "<19,876,541.22>", 50},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string("row ") + std::to_string(c.row) + " " + c.label);
    const std::string amount = c.amount;
    EXPECT_EQ(s.text(c.row, c.firstColumn, static_cast<int>(amount.size())), amount);
    EXPECT_EQ(s.cell(c.row, c.firstColumn - 1).ch, ' ');
    const std::string rowText = s.text(c.row, 21, 46);
    EXPECT_NE(rowText.find(c.label), std::string::npos);
    EXPECT_EQ(s.cell(c.row, 20).ch, kFullBlock);
    EXPECT_EQ(s.cell(c.row, 67).ch, kFullBlock);
  }
  EXPECT_EQ(reg.checkbookBalance, "<19,376,541.27>");
  EXPECT_EQ(s.text(7, 45, 5), ". . ."); // what is left of the leader
}

// The widest totals the lists can hold, and a previous balance from a
// damaged file far wider than any total: still whole and inside the frame.
TEST(SummaryTest, AmountsWiderThanTheirRoomMoveRightThenOverTheLabel) {
  Scenario s;
  RegisterData &reg = s.ctx.reg;
  for (int i = 0; i < kMaxEntries; ++i)
    addEntry(reg.atmEntries, reg.atmCount, "99,999.99", false);
  reg.previousBalance = "9,223,372,036,854,775.80";
  openSummary(s.ctx);

  // No room left of column 52 after "atm/withdrawals": one column to the right.
  EXPECT_EQ(s.text(8, 37, 28), "atm/withdrawals 1,999,999.80");
  // Too wide to keep its cents in column 63: it starts one blank after the
  // label's words.
  EXPECT_EQ(s.text(18, 24, 43), "Previous balance 9,223,372,036,854,775.80  ");
  EXPECT_EQ(s.cell(18, 67).ch, kFullBlock);

  reg.previousBalance = std::string(60, '7');
  openSummary(s.ctx);
  EXPECT_EQ(s.text(18, 21, 46), std::string(46, '7'));
  EXPECT_EQ(s.cell(18, 67).ch, kFullBlock);
}

} // namespace
} // namespace pelkora

namespace pelkora {
namespace {

// F9 works the panel out from what is on screen: a charge typed in the
// Other panel and followed directly by F9 counts.
TEST(SummaryScenarioTest, F9CountsAChargeTypedJustBefore) {
  testing::Scenario s;
  s.startWith([](RegisterData &reg) {
    testing::fillRegister(reg, 2, 1, 1);
    reg.previousBalance = " 1,000.00";
  });
  std::vector<std::string> before;
  for (int row = 3; row <= 23; ++row)
    before.push_back(s.text(row, 19, 51));
  s.play("{F7}{Down}{Down}750{F9}");
  EXPECT_EQ(s.ctx.reg.automaticWithdrawal, "     7.50");
  EXPECT_EQ(s.text(16, 33, 31), "  1 others  . . . .        7.50");
  // 1,000.00 - 1.00 - 2.00 - 10.00 - 7.50 + 10.00
  EXPECT_EQ(s.text(20, 55, 9), "   989.50");
  EXPECT_EQ(s.ctx.reg.cursorColumn, 0);

  // Esc closes the summary: the covered characters come back and the cursor
  // goes to the check list as with F1.
  s.play("{Esc}");
  EXPECT_EQ(s.ctx.reg.cursorColumn, 25);
  EXPECT_EQ(s.ctx.reg.cursorRow, 6);
  for (int row = 3; row <= 23; ++row)
    EXPECT_EQ(s.text(row, 19, 51), elementAt(before, row - 3)) << "row " << row;
}

// An entry opened by Ins and given no amount is not part of the list: the quit
// throws it away before it works out the balances, and the summary shows the
// lists as the quit would save them, also when a mark was set on the entry.
TEST(SummaryScenarioTest, AnEntryOpenedByInsWithoutAnAmountIsNotCounted) {
  struct Case {
    const char *keys;
    int row;
    const char *line;
  } cases[] = {
      {"{F5}{Ins}{F9}", 8, "  3 atm/withdrawals       60.00"},
      {"{F5}{Down}{Ins}Y{F9}", 13, "  0 atm/withdrawals         .00"},
      {"{F6}{Ins}{F9}", 9, "  2 deposits  . . .       30.00"},
      {"{F6}{Ins}Y{F9}", 14, "  0 deposits  . . .         .00"},
      {"{F4}{Down}{Ins}555{Up}{F9}", 7, "  5 checks  . . . .       15.00"},
      {"{F4}{Down}{Ins}555{Up}{F4}{Down}Y{F9}", 12, "  0 checks  . . . .         .00"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.keys);
    testing::Scenario s;
    s.startWith([](RegisterData &reg) { testing::fillRegister(reg, 5, 3, 2); });
    s.play(c.keys);
    EXPECT_EQ(s.text(c.row, 33, 31), c.line);
  }
}

} // namespace
} // namespace pelkora
