// The matching rules, each with the register and statement that show it.

#include "register/amount.h"
#include "statement/matcher.h"
#include "support/register_fixtures.h"

#include <gtest/gtest.h>

namespace pelkora {
namespace {

using testing::addCheck;
using testing::addEntry;

StatementLine line(std::int64_t cents, const char *check = "", LineType type = LineType::Other) {
  return {"2026-11-02", "X", cents, check, type};
}

TEST(StatementMatching, EachRuleOnItsOwn) {
  RegisterData reg = startRegister();
  addCheck(reg, " 101", 2500);
  addCheck(reg, " 102", 4000);
  addCheck(reg, " 103", 1000);
  addCheck(reg, " 104", 1100, true); // ticked by hand already, of no line's amount
  addEntry(reg, ListId::Atm, 6000);
  addEntry(reg, ListId::Deposits, 90000);

  Statement st;
  st.lines = {
      line(-2500, "101"),                      // 0 check by number, same amount
      line(-4100, "102"),                      // 1 check by number, other amount
      line(-6000),                             // 2 debit: the ATM withdrawal
      line(-1000),                             // 3 debit: check 103, not listed by number
      line(90000),                             // 4 credit: the deposit
      line(-600, "", LineType::ServiceCharge), // 5
      line(-250, "", LineType::Fee),           // 6
      line(-6000),                             // 7 nothing left of that amount
      line(-2500, "101"),                      // 8 check 101 is taken
      line(-777, "555"),                       // 9 no such check
      line(5),                                 // 10 no such deposit
  };
  const Reconciliation r = matchStatement(st, reg);
  const std::vector<LineResult> expected = {
      {Outcome::Ticked, ListId::Checks, 0, 0, MatchRule::CheckNumber},
      {Outcome::Mismatch, ListId::Checks, 1, 4000, MatchRule::CheckNumber},
      {Outcome::Ticked, ListId::Atm, 0, 0, MatchRule::Amount},
      {Outcome::Ticked, ListId::Checks, 2, 0, MatchRule::Amount},
      {Outcome::Ticked, ListId::Deposits, 0, 0, MatchRule::Amount},
      {Outcome::Charge},
      {Outcome::Charge},
      {Outcome::Unmatched},
      {Outcome::Unmatched},
      {Outcome::Unmatched},
      {Outcome::Unmatched},
  };
  EXPECT_EQ(r.lines, expected);
  EXPECT_EQ(r.ticked, (std::array<int, 3>{2, 1, 1}));
  EXPECT_EQ(r.charges, 850);
  EXPECT_EQ(r.chargeLines, 2);

  applyTicks(reg, r);
  EXPECT_TRUE(isMarked(reg.checks[0].mark));
  EXPECT_FALSE(isMarked(reg.checks[1].mark)); // a mismatch changes nothing
  EXPECT_TRUE(isMarked(reg.checks[2].mark));
  EXPECT_EQ(reg.markedCheckCount, 2);
  EXPECT_EQ(reg.markedAtmCount, 1);
  EXPECT_EQ(reg.markedDepositCount, 1);
  EXPECT_EQ(reg.serviceCharge, formatCents(850));
}

// A number longer than a check number of the register (a bank's document
// or reference number written where the check number goes) names no check:
// the debit is matched by its amount, as one without a number (and says
// so), and does not keep a check of the same amount from matching either.
TEST(StatementMatching, ANumberNoCheckCanHaveIsNone) {
  RegisterData reg = startRegister();
  addCheck(reg, "8901", 4000); // the long number's last digits
  addCheck(reg, " 102", 2500);
  addEntry(reg, ListId::Atm, 6000);
  Statement st;
  st.lines = {
      line(-6000, "20261109342"), // the withdrawal of that amount
      line(-2500, "98765432109"), // check 102 by its amount
      line(-4000, "12345678901"), // check 8901 by its amount, not by number
  };
  const Reconciliation r = matchStatement(st, reg);
  const std::vector<LineResult> expected = {
      {Outcome::Ticked, ListId::Atm, 0, 0, MatchRule::Amount},
      {Outcome::Ticked, ListId::Checks, 1, 0, MatchRule::Amount},
      {Outcome::Ticked, ListId::Checks, 0, 0, MatchRule::Amount},
  };
  EXPECT_EQ(r.lines, expected);
}

// A check the statement names is never taken by another line's amount, even
// when that line comes first.
TEST(StatementMatching, ANamedCheckIsKeptForItsOwnLine) {
  RegisterData reg = startRegister();
  addCheck(reg, " 201", 3000);
  addCheck(reg, " 202", 3000);
  Statement st;
  st.lines = {line(-3000), line(-3000), line(-3000, "201")};
  const Reconciliation r = matchStatement(st, reg);
  EXPECT_EQ(r.lines[0], (LineResult{Outcome::Ticked, ListId::Checks, 1, 0, MatchRule::Amount}));
  EXPECT_EQ(r.lines[1].outcome, Outcome::Unmatched);
  EXPECT_EQ(r.lines[2],
            (LineResult{Outcome::Ticked, ListId::Checks, 0, 0, MatchRule::CheckNumber}));
}

// Numbers match as numbers: "0103" on the statement is check 103; an ATM
// withdrawal is preferred to a check for a debit without a number.
TEST(StatementMatching, NumbersAndPreferences) {
  RegisterData reg = startRegister();
  addCheck(reg, " 103", 1500);
  addEntry(reg, ListId::Atm, 1500);
  Statement st;
  st.lines = {line(-1500), line(-1500, "0103")};
  st.lines[1].checkNumber = "103"; // as the readers give it
  const Reconciliation r = matchStatement(st, reg);
  EXPECT_EQ(r.lines[0], (LineResult{Outcome::Ticked, ListId::Atm, 0, 0, MatchRule::Amount}));
  EXPECT_EQ(r.lines[1],
            (LineResult{Outcome::Ticked, ListId::Checks, 0, 0, MatchRule::CheckNumber}));
  // Nothing matched, nothing charged: the service charge stays as it was.
  RegisterData empty = startRegister();
  empty.serviceCharge = formatCents(100);
  applyTicks(empty, matchStatement(Statement{}, empty));
  EXPECT_EQ(empty.serviceCharge, formatCents(100));
}

// A service charge or fee that is a credit is a fee refunded: money in, a
// deposit to tick or to add, never a charge that would make the service
// charge less than nothing. The charges are those of money out alone.
TEST(StatementMatching, AChargeRefundedIsADeposit) {
  RegisterData reg = startRegister();
  addEntry(reg, ListId::Deposits, 600);
  Statement st;
  st.lines = {
      line(600, "", LineType::ServiceCharge), // the deposit of its amount
      line(250, "", LineType::Fee),           // none of its amount
      line(-400, "", LineType::Fee),          // a fee charged
      line(0, "", LineType::ServiceCharge),   // a charge of nothing
  };
  const Reconciliation r = matchStatement(st, reg);
  const std::vector<LineResult> expected = {
      {Outcome::Ticked, ListId::Deposits, 0, 0, MatchRule::Amount},
      {Outcome::Unmatched},
      {Outcome::Charge},
      {Outcome::Unmatched},
  };
  EXPECT_EQ(r.lines, expected);
  EXPECT_EQ(r.charges, 400);
  EXPECT_EQ(r.chargeLines, 1);
  EXPECT_EQ(lineKind(st.lines[1]), LineKind::Deposit);
  EXPECT_EQ(lineKind(st.lines[3]), LineKind::Nothing);
  // The service charge set from the charges is the user's to keep, once
  // there: the matching says so.
  EXPECT_FALSE(applyTicks(reg, r));
  EXPECT_EQ(reg.serviceCharge, formatCents(400));
  EXPECT_TRUE(applyTicks(reg, matchStatement(st, reg)));
  EXPECT_EQ(reg.serviceCharge, formatCents(400));
}

// Ticks at the start are an earlier run's, carried on with: the entry
// ticked then is the line's, so a line neither ticks a second entry of its
// amount nor is called missing from the register.
TEST(StatementMatching, AnEntryTickedAlreadyIsTheLinesBeforeAnUntickedOne) {
  RegisterData reg = startRegister();
  addCheck(reg, " 201", 3000);
  addCheck(reg, " 202", 3000, true);
  addEntry(reg, ListId::Atm, 10000);
  addEntry(reg, ListId::Atm, 10000, true);
  addEntry(reg, ListId::Deposits, 185000);
  addEntry(reg, ListId::Deposits, 185000, true);
  reg.markedCheckCount = reg.markedAtmCount = reg.markedDepositCount = 1;
  Statement st;
  st.lines = {line(-10000), line(185000), line(-3000), line(-10000)};
  const Reconciliation r = matchStatement(st, reg);
  EXPECT_EQ(r.lines[0], (LineResult{Outcome::Ticked, ListId::Atm, 1, 0, MatchRule::Amount}));
  EXPECT_EQ(r.lines[1], (LineResult{Outcome::Ticked, ListId::Deposits, 1, 0, MatchRule::Amount}));
  EXPECT_EQ(r.lines[2], (LineResult{Outcome::Ticked, ListId::Checks, 1, 0, MatchRule::Amount}));
  // A second line of the amount takes the unticked entry.
  EXPECT_EQ(r.lines[3], (LineResult{Outcome::Ticked, ListId::Atm, 0, 0, MatchRule::Amount}));
  applyTicks(reg, r);
  EXPECT_FALSE(isMarked(reg.checks[0].mark));
  EXPECT_FALSE(isMarked(reg.deposits[0].mark));
  EXPECT_EQ(reg.markedCheckCount, 1);
  EXPECT_EQ(reg.markedAtmCount, 2);
  EXPECT_EQ(reg.markedDepositCount, 1);
}

// Lines reconciled before take nothing and count for nothing, not even as a
// charge; older lines are matched after this month's, so that they never
// take an entry one of this month's would, and only propose the entry they
// would tick, unless it is ticked already (the user took the line in an
// earlier run's work carried on with).
TEST(StatementMatching, LinesReconciledBeforeTakeNothingAndOlderOnesOnlyPropose) {
  RegisterData reg = startRegister();
  addCheck(reg, " 101", 2500);
  addCheck(reg, " 102", 4000);
  addCheck(reg, " 103", 1500, true); // ticked in an earlier run, for the older line 7
  addEntry(reg, ListId::Atm, 6000);
  addEntry(reg, ListId::Atm, 2000);
  addEntry(reg, ListId::Deposits, 90000);

  using S = Standing;
  Statement st;
  std::vector<Standing> standing;
  const auto add = [&](StatementLine l, Standing s) {
    st.lines.push_back(std::move(l));
    standing.push_back(s);
  };
  add(line(-2500, "101"), S::ReconciledBefore);                      // 0
  add(line(-6000), S::ReconciledBefore);                             // 1
  add(line(-600, "", LineType::ServiceCharge), S::ReconciledBefore); // 2
  add(line(-2500, "101"), S::Older);                                 // 3 check 101, proposed
  add(line(-6000), S::Older);                                        // 4 this month's 5 takes it
  add(line(-6000), S::New);                                          // 5
  add(line(-4100, "102"), S::Older);                                 // 6 another amount: nothing
  add(line(-1500, "103"), S::Older);                                 // 7 ticked already: its own
  add(line(-250, "", LineType::Fee), S::Older);                      // 8 no charge of itself
  add(line(90000), S::Older);                                        // 9 the deposit, proposed
  add(line(-2000), S::New);                                          // 10
  add(line(-4000), S::New); // 11 check 102 by amount: an older line names 102
  const Reconciliation r = matchStatement(st, reg, standing);
  const std::vector<LineResult> expected = {
      {Outcome::ReconciledBefore},
      {Outcome::ReconciledBefore},
      {Outcome::ReconciledBefore},
      {Outcome::Older, ListId::Checks, 0, 0, MatchRule::CheckNumber},
      {Outcome::Older},
      {Outcome::Ticked, ListId::Atm, 0, 0, MatchRule::Amount},
      {Outcome::Older},
      {Outcome::Ticked, ListId::Checks, 2, 0, MatchRule::CheckNumber},
      {Outcome::Older},
      {Outcome::Older, ListId::Deposits, 0, 0, MatchRule::Amount},
      {Outcome::Ticked, ListId::Atm, 1, 0, MatchRule::Amount},
      {Outcome::Unmatched},
  };
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(r.lines.at(i), expected[i]) << "line " << i;
  EXPECT_EQ(r.ticked, (std::array<int, 3>{1, 2, 0}));
  EXPECT_EQ(r.chargeLines, 0);
  EXPECT_EQ(r.charges, 0);

  applyTicks(reg, r);
  EXPECT_FALSE(isMarked(reg.checks[0].mark)) << "an older line ticks nothing itself";
  EXPECT_FALSE(isMarked(reg.deposits[0].mark));
  EXPECT_EQ(reg.serviceCharge, startRegister().serviceCharge);

  // Without a standing every line is this month's, as before.
  const Reconciliation plain = matchStatement(st, reg);
  EXPECT_EQ(plain.lines[0].outcome, Outcome::Ticked);
  EXPECT_EQ(plain.chargeLines, 2);
}

} // namespace
} // namespace pelkora
