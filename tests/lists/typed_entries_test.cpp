// Only what the user typed, or what the files held, is ever counted, shown as
// the proposed number or saved: the paths where a field that was never
// written, or an entry opened by Ins and left blank, could slip into a list.

#include "support/scenario.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelkora {
namespace {

using testing::Scenario;

const std::string kEnd = "\r\n";

std::string quoted(const std::string &text) {
  return "\"" + text + "\"";
}

// Checks.dta: the next number, the balance, then the checks.
std::string checksFile(const std::string &next, const std::string &balance,
                       const std::vector<std::pair<std::string, std::string>> &checks) {
  std::string out = quoted(next) + kEnd + quoted(balance) + kEnd;
  for (const auto &[number, amount] : checks)
    out += quoted(number) + "," + quoted(amount) + kEnd;
  return out;
}

std::string amountsFile(const std::vector<std::string> &amounts) {
  std::string out;
  for (const std::string &a : amounts)
    out += quoted(a) + kEnd;
  return out;
}

const std::vector<std::pair<std::string, std::string>> kFiveChecks = {{" 100", "     1.00"},
                                                                      {" 101", "     2.01"},
                                                                      {" 102", "     3.02"},
                                                                      {" 103", "     4.03"},
                                                                      {" 104", "     5.04"}};
const std::vector<std::string> kThreeAtm = {"    10.00", "    20.00", "    30.00"};
const std::vector<std::string> kTwoDeposits = {"   100.05", "   200.05"};
// No previous balance and nothing ticked: the statement balance is zero.
const std::string kZero = "      .00";

// The fixture of the faults as found: five checks, three ATM withdrawals,
// two deposits, the next number 105.
void writeFixture(const Scenario &s) {
  s.dir.write("Checks.dta", checksFile(" 105", "", kFiveChecks));
  s.dir.write("Atm.dta", amountsFile(kThreeAtm));
  s.dir.write("Dep.dta", amountsFile(kTwoDeposits));
  s.dir.write("Pelk.cfg", "7,0,3,11" + kEnd);
}

struct Case {
  const char *keys;
  const char *why;
};

// Del on the last check leaves its number as the proposal; the row after the
// new first empty slot is blank, so nothing that leaves it counts it.
TEST(TypedEntriesTest, TheRowBelowTheFirstEmptySlotIsNeverCounted) {
  const Case cases[] = {
      {"{Up}{Del}99{Enter}{Esc}Y", "quit on the empty row"},
      {"{Up}{Del}99{Enter}{Enter}{Esc}Y", "Enter on the empty row"},
      {"{Up}{Del}99{Enter}{Up}{Down}{Esc}Y", "Up, then Down back"},
      {"{Up}{Del}99{Enter}{Down}{Esc}Y", "Down on the empty row"},
      {"{Up}{Del}99{Enter}{F9}{Esc}{Esc}Y", "the summary"},
      {"{Up}{Del}99{Enter}{F2}{F1}{Esc}Y", "to the ATM list and back"},
      {"{Up}{Del}99{Enter}{Ins}{Esc}Y", "Ins on the empty row"},
      {"{Up}{Del}99{Enter}{CF1}{Esc}Y", "a colour change"},
      {"{Up}{Del}99{Enter}{F10}{Esc}{Esc}Y", "back from the help"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.why);
    Scenario s;
    writeFixture(s);
    s.start();
    s.play(c.keys);
    ASSERT_TRUE(s.ctx.quit);
    auto checks = kFiveChecks;
    checks[4].second = "      .99";
    EXPECT_EQ(s.dir.read("Checks.dta"), checksFile(" 105", kZero, checks));
    EXPECT_EQ(s.dir.read("Atm.dta"), amountsFile(kThreeAtm));
    EXPECT_EQ(s.dir.read("Dep.dta"), amountsFile(kTwoDeposits));
  }
}

TEST(TypedEntriesTest, TheRowBelowTheFirstEmptySlotIsDrawnBlank) {
  Scenario s;
  writeFixture(s);
  s.start();
  s.play("{Up}{Del}");
  EXPECT_EQ(s.ctx.reg.checkCount, 4);
  EXPECT_EQ(s.text(8, 18, 16), "   104          ") << s.screen();
  EXPECT_EQ(s.text(9, 18, 16), std::string(16, ' ')) << s.screen();
}

// Numbered 300 on, each of 10.00.
std::vector<std::pair<std::string, std::string>> numberedChecks(int count) {
  std::vector<std::pair<std::string, std::string>> checks;
  for (int i = 0; i < count; ++i)
    checks.push_back({" " + std::to_string(300 + i), "    10.00"});
  return checks;
}

// The same in the right column and on later pages: the last check deleted,
// its amount typed again, then the quit on the empty row below.
TEST(TypedEntriesTest, TheRowBelowTheFirstEmptySlotIsNeverCountedOnAnyPage) {
  const struct {
    int checks;
    const char *keys;
    const char *why;
  } cases[] = {
      {25, "{Up}{Del}99{Enter}{Esc}Y", "page 1, right column"},
      {45, "{Up}{Del}99{Enter}{Esc}Y", "page 2, left column"},
      {45, "{Up}{Del}99{Enter}{PgUp}{End}{Esc}Y", "page 2, paged away and back"},
      {165, "{Up}{Del}99{Enter}{Down}{Esc}Y", "page 5"},
      {190, "{Up}{Del}99{Enter}{Right}{Esc}Y", "page 5, right column"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.why);
    Scenario s;
    auto checks = numberedChecks(c.checks);
    s.dir.write("Checks.dta", checksFile(" " + std::to_string(300 + c.checks), "", checks));
    s.start();
    s.play(c.keys);
    ASSERT_TRUE(s.ctx.quit);
    checks.back().second = "      .99";
    EXPECT_EQ(s.dir.read("Checks.dta"),
              checksFile(" " + std::to_string(300 + c.checks), kZero, checks));
  }
}

// Home on the first empty slot of the ATM or deposit list is a discard with
// no net effect: nothing is counted, nothing is written.
TEST(TypedEntriesTest, HomeOnTheFirstEmptySlotAddsNothing) {
  const struct {
    const char *keys;
    int atm, deposits;
    const char *why;
  } cases[] = {
      {"{F3}{Home}{F3}{Esc}Y", 3, 2, "deposits, Home and back"},
      {"{F2}{Home}{F2}{Esc}Y", 3, 2, "ATM, Home and back"},
      {"{F2}{Home}{End}{Esc}Y", 3, 2, "ATM, Home then End"},
      {"{F3}{Home}{Down}{Down}{Down}{Esc}Y", 3, 2, "deposits, Home then Down"},
      {"{F2}{Home}{Right}{Home}{Left}{Esc}Y", 3, 2, "Home in both lists"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.why);
    Scenario s;
    writeFixture(s);
    s.start();
    s.play(c.keys);
    ASSERT_TRUE(s.ctx.quit);
    EXPECT_EQ(s.ctx.reg.atmCount, c.atm);
    EXPECT_EQ(s.ctx.reg.depositCount, c.deposits);
    EXPECT_EQ(s.dir.read("Checks.dta"), checksFile(" 105", kZero, kFiveChecks));
    EXPECT_EQ(s.dir.read("Atm.dta"), amountsFile(kThreeAtm));
    EXPECT_EQ(s.dir.read("Dep.dta"), amountsFile(kTwoDeposits));
  }
}

TEST(TypedEntriesTest, HomeInAnEmptyListCountsNothing) {
  Scenario s;
  s.start();
  s.play("{F2}{Home}{Down}{F3}{Home}{Down}{F9}");
  EXPECT_EQ(s.ctx.reg.atmCount, 0);
  EXPECT_EQ(s.ctx.reg.depositCount, 0);
  s.play("{Esc}{Esc}Y");
  EXPECT_EQ(s.dir.read("Atm.dta"), "");
  EXPECT_EQ(s.dir.read("Dep.dta"), "");
}

TEST(TypedEntriesTest, EndInTheMarkColumnAfterHomeStopsAtTheLastEntry) {
  Scenario s;
  writeFixture(s);
  s.start();
  s.play("{F2}{Home}{End}{F5}{End}");
  EXPECT_EQ(s.ctx.reg.atmCount, 3);
  EXPECT_EQ(s.ctx.reg.cursorColumn, 66);
  EXPECT_EQ(s.ctx.reg.cursorRow, 6) << "the mark of the third withdrawal";
}

// An entry opened by Ins and left blank is thrown away by the quit, in every
// list; the next number stays the one that followed the last check.
TEST(TypedEntriesTest, QuitThrowsAwayABlankInsertedEntry) {
  const Case cases[] = {
      {"{Up}{Up}{Ins}{Esc}Y", "a check, cursor on its number"},
      {"{Up}{Up}{Ins}{Right}{Esc}Y", "a check, cursor on its amount"},
      {"{Up}{Up}{Up}{Up}{Up}{Ins}{Esc}Y", "the first check, on the top row"},
      {"{F2}{Up}{Ins}{Esc}Y", "an ATM withdrawal"},
      {"{F3}{Up}{Up}{Ins}{Esc}Y", "the first deposit"},
      {"{Up}{Up}{Ins}{PgUp}{Esc}Y", "a check, after PgUp"},
      {"{F2}{Up}{Ins}{F9}{Esc}{Esc}Y", "an ATM withdrawal, after the summary"},
      {"{Up}{Up}{Ins}7{Right}{Up}{Ins}{Esc}Y", "two, the first given a number only"},
      {"{F3}{Up}{Ins}{Left}{Up}{Ins}{Right}{Esc}Y", "one deposit, one withdrawal"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.why);
    Scenario s;
    writeFixture(s);
    s.start();
    s.play(c.keys);
    ASSERT_TRUE(s.ctx.quit);
    EXPECT_EQ(s.dir.read("Checks.dta"), checksFile(" 105", kZero, kFiveChecks));
    EXPECT_EQ(s.dir.read("Atm.dta"), amountsFile(kThreeAtm));
    EXPECT_EQ(s.dir.read("Dep.dta"), amountsFile(kTwoDeposits));
  }
}

// The same in the right column and on later pages.
TEST(TypedEntriesTest, QuitThrowsAwayABlankInsertedCheckOnAnyPage) {
  const struct {
    int checks;
    const char *keys;
    const char *why;
  } cases[] = {
      {25, "{Up}{Up}{Ins}{Esc}Y", "page 1, right column"},
      {25, "{Up}{Up}{Up}{Up}{Up}{Ins}{Right}{Esc}Y", "page 1, top of the right column"},
      {45, "{Up}{Up}{Ins}{Esc}Y", "page 2"},
      {45, "{Up}{Up}{Ins}{PgUp}{PgDn}{Esc}Y", "page 2, paged away and back"},
      {199, "{Up}{Ins}{Esc}Y", "page 5, the list full with it"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.why);
    Scenario s;
    const auto checks = numberedChecks(c.checks);
    const std::string next = std::to_string(300 + c.checks);
    s.dir.write("Checks.dta", checksFile(" " + next, "", checks));
    s.start();
    s.play(c.keys);
    ASSERT_TRUE(s.ctx.quit);
    EXPECT_EQ(s.dir.read("Checks.dta"), checksFile(" " + next, kZero, checks));
  }
}

// Ins and Del on the same check leave the next-number slot blank for a
// moment; what is saved is the number after the last check.
TEST(TypedEntriesTest, ABlankNextNumberIsNeverSaved) {
  const struct {
    int checks;
    const char *keys;
    const char *next;
    const char *why;
  } cases[] = {
      {5, "{Up}{Up}{Up}{Ins}{Del}{Esc}Y", " 305", "page 1, left column"},
      {25, "{Up}{Up}{Up}{Ins}{Del}{Esc}Y", " 325", "page 1, right column"},
      {45, "{Up}{Up}{Up}{Ins}{Del}{Esc}Y", " 345", "page 2"},
      {45, "{Up}{Up}{Up}{Ins}{Del}{PgUp}{End}{Esc}Y", " 345", "page 2, paged away and back"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.why);
    Scenario s;
    const auto checks = numberedChecks(c.checks);
    s.dir.write("Checks.dta", checksFile(" " + std::to_string(300 + c.checks), "", checks));
    s.start();
    s.play(c.keys);
    ASSERT_TRUE(s.ctx.quit);
    EXPECT_EQ(s.dir.read("Checks.dta"), checksFile(c.next, kZero, checks));
  }
}

// A file whose next number is blank, as an older run saved it: the checks go
// on from the last number, the number shown beside the first empty slot is
// the one the new check gets, and the next check carries on from it.
TEST(TypedEntriesTest, TheShownNumberIsTheStoredNumber) {
  Scenario s;
  s.dir.write("Checks.dta", checksFile("    ", "", kFiveChecks));
  s.start();
  EXPECT_EQ(s.text(9, 20, 4), " 105");
  s.play("500{Enter}");
  EXPECT_EQ(s.text(10, 20, 4), " 106");
  s.play("{Esc}Y");
  ASSERT_TRUE(s.ctx.quit);
  auto checks = kFiveChecks;
  checks.push_back({" 105", "     5.00"});
  EXPECT_EQ(s.dir.read("Checks.dta"), checksFile(" 106", kZero, checks));
}

// With all 200 checks the next number lives in the spare field after the
// last check; a blank one there is the last number plus one.
TEST(TypedEntriesTest, AFullListCarriesTheLastNumberPlusOne) {
  Scenario s;
  std::vector<std::pair<std::string, std::string>> checks;
  for (int i = 0; i < 200; ++i)
    checks.push_back({std::to_string(1000 + i), "    10.00"});
  s.dir.write("Checks.dta", checksFile("    ", "", checks));
  s.start();
  s.play("{Esc}Y");
  ASSERT_TRUE(s.ctx.quit);
  EXPECT_EQ(s.dir.read("Checks.dta"), checksFile("1200", kZero, checks));
}

// An entry opened by Ins on the top row of a check column, above a check
// whose field below it is blank too (a check saved without a number, or one
// given only an amount): a move that leaves it blank still throws it away,
// so it is never counted nor written.
TEST(TypedEntriesTest, ABlankInsertedCheckOnTheTopRowIsThrownAwayAboveABlankNumber) {
  const struct {
    int checks;
    int blankNumber; // the check loaded without a number; -1 for none
    const char *keys;
    std::vector<std::pair<std::string, std::string>> before; // written ahead of the checks
    const char *why;
  } cases[] = {
      {5, 0, "{Home}{Ins}{Down}{Esc}Y", {}, "left column, Down"},
      {5, 0, "{Home}{Ins}{Enter}{Esc}Y", {}, "left column, Enter"},
      {5, 0, "{Home}{Ins}{F9}{Esc}{Esc}Y", {}, "left column, the summary"},
      {25, 20, "{Up}{Up}{Up}{Up}{Up}{Ins}{Enter}{Esc}Y", {}, "right column, Enter"},
      {25, 20, "{Up}{Up}{Up}{Up}{Up}{Ins}{F2}{Esc}Y", {}, "right column, to the ATM list"},
      {45, 0, "{Home}{Ins}{PgDn}{Esc}Y", {}, "left column, PgDn"},
      {45, 40, "{Up}{Up}{Up}{Up}{Up}{Ins}{Down}{Esc}Y", {}, "page 2, Down"},
      // The number typed into the new check is dropped by PgDn, as paging
      // from a number column does; its amount is typed later on page 1.
      {45,
       -1,
       "{Home}{Ins}1{PgDn}{Enter}{PgUp}7{Ins}{F7}{Esc}{Esc}Y",
       {{"    ", "      .07"}},
       "a check given only an amount, then Ins above it"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.why);
    Scenario s;
    auto checks = numberedChecks(c.checks);
    if (c.blankNumber >= 0)
      checks[static_cast<std::size_t>(c.blankNumber)].first = "    ";
    const std::string next = " " + std::to_string(300 + c.checks);
    s.dir.write("Checks.dta", checksFile(next, "", checks));
    s.start();
    s.play(c.keys);
    ASSERT_TRUE(s.ctx.quit) << s.screen();
    auto saved = c.before;
    saved.insert(saved.end(), checks.begin(), checks.end());
    EXPECT_EQ(s.dir.read("Checks.dta"), checksFile(next, kZero, saved));
  }
}

// Left from the right amount column keeps what was typed there, as Left from
// the left amount does: the amount shown is the amount stored and saved.
TEST(TypedEntriesTest, LeftFromTheRightAmountStoresWhatWasTyped) {
  const struct {
    const char *keys;
    int voided; // a check loaded worth .00; -1 for none
    int at;     // the slot of the check typed into
    std::pair<std::string, std::string> check;
    bool inserted; // a new check, the others from `at` on after it
    const char *next;
    const char *why;
  } cases[] = {
      {"777{Left}{Esc}Y", -1, 25, {" 325", "     7.77"}, true, " 326", "the first empty slot"},
      {"{Up}{Ins}9{Enter}3{Left}{Esc}Y",
       -1,
       24,
       {"   9", "      .03"},
       true,
       " 325",
       "a check opened by Ins"},
      {"{Up}7{Left}{Esc}Y", 24, 24, {" 324", "      .07"}, false, " 325", "a voided check"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.why);
    Scenario s;
    auto checks = numberedChecks(25);
    if (c.voided >= 0)
      checks[static_cast<std::size_t>(c.voided)].second = "      .00";
    s.dir.write("Checks.dta", checksFile(" 325", "", checks));
    s.start();
    s.play(c.keys);
    ASSERT_TRUE(s.ctx.quit) << s.screen();
    auto saved = checks;
    const auto at = saved.begin() + c.at;
    if (c.inserted)
      saved.insert(at, c.check);
    else
      *at = c.check;
    EXPECT_EQ(s.dir.read("Checks.dta"), checksFile(c.next, kZero, saved));
  }
}

// A new check left blank and moved past by a colour key, the checks after it
// deleted: it is the last one then, and removing it leaves the number that
// was proposed after it, not its own blank one.
TEST(TypedEntriesTest, RemovingABlankInsertedLastCheckKeepsTheProposedNumber) {
  const Case cases[] = {
      {"{Up}{Up}{Ins}{CF1}{Del}{Up}{Del}{Up}{Enter}", "Enter on its blank amount"},
      {"{Up}{Up}{Ins}{CF1}{Del}{Up}{Del}{Up}{Del}", "Del on its blank amount"},
      {"{Up}{Up}{Ins}{CF3}{Del}{Up}{Del}{Up}{Left}{Enter}", "Enter on its blank number"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.why);
    Scenario s;
    writeFixture(s);
    s.start();
    s.play(c.keys);
    EXPECT_EQ(s.ctx.reg.checkCount, 3);
    EXPECT_EQ(s.text(7, 20, 4), " 103") << s.screen();
    s.play("{F1}500{Enter}{Esc}Y");
    ASSERT_TRUE(s.ctx.quit);
    auto checks = kFiveChecks;
    checks.resize(3);
    checks.push_back({" 103", "     5.00"});
    EXPECT_EQ(s.dir.read("Checks.dta"), checksFile(" 104", kZero, checks));
  }
}

// After check 9999 the numbering starts again at 1: the next number is never
// blank, so the next start does not fall back on the first check's number.
TEST(TypedEntriesTest, AfterCheck9999TheNumberingStartsAgain) {
  std::vector<std::pair<std::string, std::string>> checks;
  for (int i = 0; i < 5; ++i)
    checks.push_back({std::to_string(9995 + i), "    10.00"});
  Scenario s;
  s.dir.write("Checks.dta", checksFile("    ", "", checks));
  s.start();
  EXPECT_EQ(s.text(9, 20, 4), "   1") << s.screen();
  s.play("500{Enter}");
  EXPECT_EQ(s.text(10, 20, 4), "   2");
  s.play("{Esc}Y");
  ASSERT_TRUE(s.ctx.quit);
  checks.push_back({"   1", "     5.00"});
  EXPECT_EQ(s.dir.read("Checks.dta"), checksFile("   2", kZero, checks));

  // A page opened after check 9999, with its number as pages open.
  std::vector<std::pair<std::string, std::string>> forty;
  for (int i = 0; i < 40; ++i)
    forty.push_back({std::to_string(9960 + i), "    10.00"});
  Scenario page;
  page.dir.write("Checks.dta", checksFile("    ", "", forty));
  page.start();
  EXPECT_EQ(page.text(4, 20, 4), "   1") << page.screen();
  page.play("{End}");
  EXPECT_EQ(page.text(4, 20, 4), "1   ") << page.screen();
  page.play("{Esc}Y");
  ASSERT_TRUE(page.ctx.quit);
  EXPECT_EQ(page.dir.read("Checks.dta"), checksFile("1   ", kZero, forty));
}

// A check number erased on screen and left with Up shows the stored number
// again, on the bottom row as on the rows above it: the screen never shows a
// check without the number it is saved with.
TEST(TypedEntriesTest, AnErasedNumberLeftUpwardsIsShownAgain) {
  std::string fourteenDown;
  for (int i = 0; i < 14; ++i)
    fourteenDown += "{Down}";
  const struct {
    int checks;
    std::string keys;
    int row, column;
    const char *number;
    const char *why;
  } cases[] = {
      {25, "{Left}{Left}" + fourteenDown + "{Left}{BS}{BS}{BS}{Up}", 23, 20, " 319", "left column"},
      {45, "{PgUp}{Right}" + fourteenDown + "{BS}{BS}{BS}{Up}", 23, 39, " 339", "right column"},
      {25, "{Left}{Left}{Up}{Left}{BS}{BS}{BS}{Up}", 8, 20, " 304", "a row above"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.why);
    Scenario s;
    const auto checks = numberedChecks(c.checks);
    const std::string next = " " + std::to_string(300 + c.checks);
    s.dir.write("Checks.dta", checksFile(next, "", checks));
    s.start();
    s.play(c.keys);
    EXPECT_EQ(s.ctx.reg.cursorRow, c.row - 1);
    EXPECT_EQ(s.text(c.row, c.column, 4), c.number) << s.screen();
    s.play("{Esc}Y");
    ASSERT_TRUE(s.ctx.quit);
    EXPECT_EQ(s.dir.read("Checks.dta"), checksFile(next, kZero, checks));
  }
}

} // namespace
} // namespace pelkora
