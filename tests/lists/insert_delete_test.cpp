/*
 * Checks how Ins opens a blank entry in a list, how Del closes the gap again, and when either key
 * is refused with a beep. An inserted entry is counted at once, so the entries pushed down stay
 * inside the list, and a blank one may be dropped again when the cursor leaves it. The tests
 * therefore follow three things together: the count, the stored slots and the rows on screen.
 * Lists are read back only up to their count, so an entry that slipped past it shows up as lost.
 */
#include "support/scenario.h"

#include <gtest/gtest.h>

namespace pelkora {
namespace {

using testing::fillRegister;
using testing::Scenario;

// Stops at checkCount, so the number proposed in the next slot is left out: five checks give five
// strings even though a sixth slot holds a number.
std::vector<std::string> checkNumbers(const RegisterData &reg) {
  std::vector<std::string> out;
  for (int i = 0; i < reg.checkCount; ++i)
    out.push_back(reg.checks[i].number.text());
  return out;
}

// fillRegister gives the ATM entries different amounts, 10.00, 20.00, 30.00 and so on, so the
// amounts alone show which entries remain and in what order.
std::vector<std::string> atmAmounts(const RegisterData &reg) {
  std::vector<std::string> out;
  for (int i = 0; i < reg.atmCount; ++i)
    out.push_back(reg.atmEntries[i].amount.text());
  return out;
}

// A full list, 200 checks or 20 ATM entries, has no slot to push its last entry into, so Ins is
// refused from whichever field of the entry it is pressed on.
TEST(InsertDeleteTest, InsRefusals) {
  struct Case {
    const char *name;
    int checks, atm;
    int row, column;
  } cases[] = {
      {"blank amount of the first empty slot", 0, 0, 4, 25},
      {"full check list, amount", 200, 0, 23, 44},
      {"full check list, number", 200, 0, 23, 39},
      {"full check list, mark", 200, 0, 23, 37},
      {"full ATM list, amount", 0, 20, 10, 56},
      {"full ATM list, mark", 0, 20, 10, 66},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s;
    s.startWith([&](RegisterData &r) { fillRegister(r, c.checks, c.atm); });
    s.placeCursor(c.row, c.column);
    // The whole lists are compared below, also past their counts, so a refused Ins must leave the
    // proposed number alone as well.
    const RegisterData before = s.ctx.reg;
    s.play("{Ins}");
    EXPECT_EQ(s.beeps(), 1);
    EXPECT_EQ(s.ctx.reg.checkCount, before.checkCount);
    EXPECT_EQ(s.ctx.reg.atmCount, before.atmCount);
    EXPECT_EQ(s.ctx.reg.checks, before.checks);
    EXPECT_EQ(s.ctx.reg.atmEntries, before.atmEntries);
  }
}

// The number of the first empty slot accepts Ins although its blank amount refuses it. The
// proposal is cleared on screen and in the stored slot, but no entry is added to the count.
TEST(InsertDeleteTest, InsOnTheProposedNumberBlanksIt) {
  Scenario s;
  s.startWith([](RegisterData &) {});
  s.placeCursor(4, 20);
  s.play("{Ins}");
  EXPECT_EQ(s.text(4, 20, 4), "    ");
  EXPECT_EQ(s.ctx.reg.checks[0].number.text(), "    ");
  EXPECT_EQ(s.ctx.reg.checkCount, 0);
  EXPECT_EQ(s.ctx.reg.cursorRow, 4);
  EXPECT_EQ(s.ctx.reg.cursorColumn, 20);
  EXPECT_EQ(s.beeps(), 0);
}

TEST(InsertDeleteTest, InsOnMarksDependsOnWhatTheMarkHolds) {
  Scenario s;
  s.startWith([](RegisterData &r) {
    fillRegister(r, 3);
    r.checks[1].mark.store(" "); // a mark taken away
    r.checks[2].mark.store(std::string(1, kCheckMark));
  });
  s.placeCursor(5, 18);
  s.play("{Ins}");
  EXPECT_EQ(s.beeps(), 1) << "a space reads blank";
  s.placeCursor(4, 18); // never marked: code 0 is not blank
  s.play("{Ins}");
  EXPECT_EQ(s.beeps(), 1);
  // An accepted Ins on a mark opens the blank entry and moves the cursor to its number field, the
  // first thing to fill in.
  EXPECT_EQ(s.ctx.reg.cursorColumn, 20);
  EXPECT_EQ(s.text(4, 20, 4), "    ");
  EXPECT_EQ(s.text(5, 20, 4), " 101");
}

// Row 6 is index 2, so Ins pushes 103 to 105 down to rows 7 to 9. Check 105 thereby lands in the
// slot that held the proposed 106, which is why Del brings back the five checks but leaves a blank
// behind them.
TEST(InsertDeleteTest, InsThenDelRestoresTheList) {
  Scenario s;
  s.startWith([](RegisterData &r) { fillRegister(r, 5); });
  s.placeCursor(6, 25);
  s.play("{Ins}");
  EXPECT_EQ(s.ctx.reg.cursorRow, 6);
  EXPECT_EQ(s.ctx.reg.cursorColumn, 20);
  EXPECT_EQ(s.text(6, 20, 4), "    ");
  EXPECT_EQ(s.text(7, 20, 4), " 103");
  EXPECT_EQ(s.text(9, 20, 4), " 105") << "the entry pushed past the old end stays on screen";
  // The blank entry is counted at once, so the checks it pushed down are all
  // still inside the list.
  EXPECT_EQ(s.ctx.reg.checkCount, 6);

  s.play("{Del}");
  EXPECT_EQ(s.ctx.reg.checkCount, 5);
  EXPECT_EQ(checkNumbers(s.ctx.reg),
            (std::vector<std::string>{" 101", " 102", " 103", " 104", " 105"}));
  EXPECT_EQ(s.ctx.reg.checks[5].number.text(), "    ") << "the overwritten proposal is gone";
  EXPECT_EQ(s.text(6, 20, 4), " 103");
  EXPECT_EQ(s.text(9, 20, 4), "    ");
  EXPECT_EQ(s.beeps(), 0);
}

TEST(InsertDeleteTest, DelOnChecks) {
  struct Case {
    const char *name;
    int checks;
    int row;
    int beeps, countAfter;
    // Null where Del is refused and there is no new proposal to look at. Deleting the last check,
    // 103, offers 103 again; deleting 102 leaves 104, the number already proposed; deleting the
    // only check, 101, leaves 102.
    const char *proposedRowNumber; // number shown in the new first empty row
  } cases[] = {
      {"last check below the top row", 3, 6, 0, 2, " 103"},
      {"a check in the middle", 3, 5, 0, 2, " 104"},
      {"below the last check", 3, 8, 1, 3, nullptr},
      {"first check when it is the only one", 1, 4, 0, 0, " 102"},
      {"top row of an empty page", 0, 4, 1, 0, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s;
    s.startWith([&](RegisterData &r) { fillRegister(r, c.checks); });
    s.placeCursor(c.row, 20);
    s.play("{Del}");
    EXPECT_EQ(s.beeps(), c.beeps);
    EXPECT_EQ(s.ctx.reg.checkCount, c.countAfter);
    EXPECT_EQ(s.ctx.reg.cursorRow, c.row) << "the cursor never moves";
    if (c.proposedRowNumber) {
      // Holds only while fewer than 20 checks remain, since the next one would stand in the right
      // column. Two remaining checks give row 6.
      const int firstEmptyRow = c.countAfter + 4;
      EXPECT_EQ(s.text(firstEmptyRow, 20, 4), c.proposedRowNumber);
      EXPECT_EQ(s.ctx.reg.checks[c.countAfter].number.text(), c.proposedRowNumber);
      EXPECT_EQ(s.text(firstEmptyRow, 25, 9), "         ");
      // The row below must be cleared too, or the proposal would still be shown at its old place
      // after the list has moved up.
      EXPECT_EQ(s.text(firstEmptyRow + 1, 20, 4), "    ");
    }
  }
}

// Del on a mark removes the whole entry, not just the mark. In the full deposit list every later
// entry moves up one row, so the 200.00 of row 23 ends on row 22 and row 23 is blanked.
TEST(InsertDeleteTest, DelOnEntryLists) {
  Scenario s;
  s.startWith([](RegisterData &r) { fillRegister(r, 0, 1, 20); });
  s.placeCursor(5, 56);
  s.play("{Del}");
  EXPECT_EQ(s.beeps(), 1) << "below the last ATM entry";
  s.placeCursor(4, 66);
  s.play("{Del}");
  EXPECT_EQ(s.ctx.reg.atmCount, 0);
  EXPECT_EQ(s.text(4, 56, 9), "         ");

  s.placeCursor(4, 69);
  s.play("{Del}");
  EXPECT_EQ(s.ctx.reg.depositCount, 19);
  EXPECT_EQ(s.text(4, 69, 9), "    20.00");
  EXPECT_EQ(s.text(22, 69, 9), "   200.00");
  EXPECT_EQ(s.text(23, 69, 9), "         ");
}

// Ins on row 5 pushes 20.00 and 30.00 to rows 6 and 7. F3 drops the entry that is still blank,
// closes the gap and then carries out its own move to the deposits.
TEST(InsertDeleteTest, InsertedBlankAtmEntryIsThrownAwayByAFunctionKey) {
  Scenario s;
  s.startWith([](RegisterData &r) { fillRegister(r, 0, 3, 1); });
  const auto before = atmAmounts(s.ctx.reg);
  s.placeCursor(5, 56);
  s.play("{Ins}");
  EXPECT_EQ(s.text(5, 56, 9), "         ");
  EXPECT_EQ(s.text(7, 56, 9), "    30.00");
  s.play("{F3}");
  EXPECT_EQ(atmAmounts(s.ctx.reg), before);
  EXPECT_EQ(s.ctx.reg.cursorColumn, 69);
  EXPECT_EQ(s.text(5, 56, 9), "    20.00");
  EXPECT_EQ(s.text(7, 56, 9), "         ");
}

// However the cursor leaves an inserted entry, no entry of the list may drop
// out of it: every entry stays below the count, in order.
TEST(InsertDeleteTest, InsertedEntryLeftWithoutAnAmountLosesNothing) {
  struct Case {
    const char *name;
    const char *script;
  } cases[] = {
      {"number only, then F4", "{Ins}555{Enter}{F4}"},
      {"number only, then Up", "{Ins}555{Up}"},
      {"blank, left through the mark column", "{F4}{Down}{Down}{Ins}{Down}{Down}"},
      {"blank, then paging", "{Ins}{PgUp}{PgDn}"},
      {"blank, then a colour key", "{Ins}{CF4}{CF1}"},
      {"blank, then Ins elsewhere", "{Ins}{Up}{Right}{Ins}"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s;
    s.startWith([](RegisterData &r) { fillRegister(r, 5); });
    s.placeCursor(6, 25);
    s.play(c.script);
    std::vector<std::string> numbers = checkNumbers(s.ctx.reg);
    // Each number is looked up by itself because the scripts may leave an extra entry in the list,
    // so its length and exact content differ from case to case.
    for (const char *n : {" 101", " 102", " 103", " 104", " 105"})
      EXPECT_NE(std::find(numbers.begin(), numbers.end(), n), numbers.end()) << n;
    EXPECT_LE(s.ctx.reg.checkCount, kMaxChecks);
  }
}

// Moving down the mark column keeps the blank entry, unlike a function key. With 4 entries counted
// the last mark is on row 7; if the blank were not counted, the marks would stop at row 6 and
// 30.00 would be out of reach.
TEST(InsertDeleteTest, InsertedAtmEntryFromTheMarkColumnKeepsTheLastEntry) {
  Scenario s;
  s.startWith([](RegisterData &r) { fillRegister(r, 0, 3); });
  s.play("{F5}{Down}{Ins}{Down}{Down}{Down}");
  EXPECT_EQ(s.ctx.reg.atmCount, 4);
  EXPECT_EQ(s.ctx.reg.atmEntries[3].amount.text(), "    30.00");
  EXPECT_EQ(s.ctx.reg.cursorRow, 7) << "the mark of the last entry is reachable";
}

TEST(InsertDeleteTest, AmountTypedIntoTheInsertedEntryCountsItOnce) {
  Scenario s;
  s.startWith([](RegisterData &r) { fillRegister(r, 0, 3); });
  s.placeCursor(5, 56);
  // Ins has already raised the count from 3 to 4, so neither committing 15.00 nor passing over the
  // entry again may raise it further.
  s.play("{Ins}1500{Enter}{Up}{Down}{Up}{Down}");
  EXPECT_EQ(s.ctx.reg.atmCount, 4);
  EXPECT_EQ(atmAmounts(s.ctx.reg),
            (std::vector<std::string>{"    10.00", "    15.00", "    20.00", "    30.00"}));
  // Once it holds an amount it is an ordinary entry: erasing it on screen
  // and leaving does not throw it away.
  s.placeCursor(5, 56);
  // Backspace takes 15.00 through 1.50, .15 and .01 to .00.
  s.play("{BS}{BS}{BS}{BS}{Up}");
  EXPECT_EQ(s.ctx.reg.atmCount, 4);
}

} // namespace
} // namespace pelkora
