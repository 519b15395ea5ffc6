/*
 * Plays scripted function keys on a prepared register and checks where the cursor lands, what is
 * stored and what the screen shows as the user moves between the lists, the panels and the help. A
 * scenario is first filled by startWith, may then have its cursor placed, and then plays its keys.
 * Successive play calls act on the same register and screen, so their order matters, and the
 * expectations read both.
 */
#include "support/scenario.h"

#include <gtest/gtest.h>

namespace pelkora {
namespace {

using testing::fillRegister;
using testing::Scenario;

std::string rows(const Scenario &s, int top, int bottom, int left, int right) {
  std::string out;
  // Both bounds count as inside the block, hence the + 1 in the width.
  for (int r = top; r <= bottom; ++r)
    out += s.text(r, left, right - left + 1) + "\n";
  return out;
}

TEST(DispatcherTest, ListKeysFromEachKindOfField) {
  struct Case {
    const char *name;
    int checks, atm, deposits;
    int row, column;
    const char *key;
    // The lists start at row 4 and end at row 23: 7 ATM entries put the cursor on the first free
    // row, 4 + 7 = 11, while 20 leave none free and it stays on row 23.
    int endRow, endColumn;
  } cases[] = {
      {"F2 with 7 ATM entries", 3, 7, 0, 4, 25, "{F2}", 11, 56},
      {"F2 with a full ATM list", 3, 20, 0, 4, 25, "{F2}", 23, 56},
      {"F2 with none", 3, 0, 0, 5, 18, "{F2}", 4, 56},
      {"F3 from a mark", 3, 0, 2, 5, 66, "{F3}", 6, 69},
      {"F1 from the deposits", 3, 0, 2, 4, 69, "{F1}", 7, 25},
      {"F1 with 200 checks", 200, 0, 2, 4, 69, "{F1}", 23, 44},
      {"F4 from an ATM amount", 3, 2, 0, 5, 56, "{F4}", 4, 18},
      {"F5 from a check number", 3, 2, 0, 5, 20, "{F5}", 4, 66},
      {"F6 from the right column", 25, 2, 2, 5, 44, "{F6}", 4, 79},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s;
    s.startWith([&](RegisterData &r) { fillRegister(r, c.checks, c.atm, c.deposits); });
    s.placeCursor(c.row, c.column);
    s.play(c.key);
    EXPECT_EQ(s.ctx.reg.cursorRow, c.endRow);
    EXPECT_EQ(s.ctx.reg.cursorColumn, c.endColumn);
    EXPECT_TRUE(s.cell(c.endRow, c.endColumn).blink());
    // This can be asked of every case because none of them ends on the field it starts from.
    EXPECT_FALSE(s.cell(c.row, c.column).blink()) << "old field shown plain";
    EXPECT_EQ(s.beeps(), 0);
  }
}

TEST(DispatcherTest, F1OnAnotherPageStaysOnIt) {
  Scenario s;
  s.startWith([](RegisterData &r) { fillRegister(r, 85); });
  // Checks run 40 to a page in two columns of 20, so 85 of them end on page 3 and PgUp shows the
  // full page 2. F1 then takes the first row there instead of going back to the free slot on page
  // 3.
  s.play("{PgUp}{F5}{F1}");
  EXPECT_EQ(s.text(2, 28, 1), "2");
  EXPECT_EQ(s.ctx.reg.cursorRow, 4);
  EXPECT_EQ(s.ctx.reg.cursorColumn, 25);
}

TEST(DispatcherTest, StatementKeysCommitDigitsTypedFirst) {
  Scenario s;
  s.startWith([](RegisterData &r) { fillRegister(r, 2, 2); });
  // With 2 checks filled the cursor waits on the amount of the third, so F4 has to store 9.99
  // there, raising the count to 3, before it moves away.
  s.play("999{F4}");
  EXPECT_EQ(s.ctx.reg.checkCount, 3);
  EXPECT_EQ(s.ctx.reg.checks[2].amount.text(), "     9.99");
  // F2 lands below the two ATM entries and Up goes back to the second, index 1, where F5 stores
  // the 55 as .55.
  s.play("{F2}{Up}55{F5}");
  EXPECT_EQ(s.ctx.reg.atmEntries[1].amount.text(), "      .55");
}

TEST(DispatcherTest, BlankNumberFieldOfTheFirstEmptySlot) {
  Scenario s;
  s.startWith([](RegisterData &r) { fillRegister(r, 3); });
  s.placeCursor(7, 20);
  s.play("{BS}{BS}{BS}{F1}");
  EXPECT_EQ(s.beeps(), 1);
  EXPECT_EQ(s.ctx.reg.cursorRow, 7);
  EXPECT_EQ(s.ctx.reg.cursorColumn, 25);
  // The number the move just proposed stays on screen where it is stored.
  EXPECT_EQ(s.ctx.reg.checks[3].number.text(), " 104");
  EXPECT_EQ(s.text(7, 20, 4), " 104");
}

TEST(DispatcherTest, OtherPanelOpensAndClosesOverTheLists) {
  Scenario s;
  s.startWith([](RegisterData &r) { fillRegister(r, 30, 12, 12); });
  s.play("{F1}");
  const std::string under = rows(s, 5, 15, 21, 73);
  s.play("{F7}");
  EXPECT_EQ(s.ctx.reg.cursorColumn, 60);
  EXPECT_EQ(s.ctx.reg.cursorRow, 7);
  EXPECT_TRUE(s.cell(7, 60).blink());
  EXPECT_EQ(s.text(5, 22, 1), std::string(1, static_cast<char>(220)));
  s.play("250{F1}");
  EXPECT_EQ(s.ctx.reg.serviceCharge, "     2.50");
  EXPECT_EQ(rows(s, 5, 15, 21, 73), under);
  // 30 checks fill the 20 rows on the left and 10 on the right, so the free slot is at row 4 + 10
  // = 14.
  EXPECT_EQ(s.ctx.reg.cursorColumn, 44);
  EXPECT_EQ(s.ctx.reg.cursorRow, 14);

  // F7 twice closes and reopens, keeping every value.
  s.play("{F7}{Down}{Down}{Down}{F7}");
  EXPECT_EQ(s.ctx.reg.serviceCharge, "     2.50");
  EXPECT_EQ(s.ctx.reg.cursorRow, 7);
}

TEST(DispatcherTest, EscOnAPanelActsAsF1) {
  Scenario s;
  s.startWith([](RegisterData &r) { fillRegister(r, 3); });
  s.play("{F5}{F9}");
  // Column 0 stands for no field being active while the panel is open.
  EXPECT_EQ(s.ctx.reg.cursorColumn, 0);
  s.play("{Esc}");
  EXPECT_EQ(s.ctx.reg.cursorColumn, 25);
  EXPECT_EQ(s.ctx.reg.cursorRow, 7);
  EXPECT_EQ(s.text(12, 25, 4), "    ") << "no question asked";
  EXPECT_EQ(s.ctx.reg.activeFunctionKey, 59);
  EXPECT_FALSE(s.ctx.quit);
}

TEST(DispatcherTest, HelpRedrawsTheMainScreenWithTheProposedNumber) {
  Scenario s;
  s.startWith([](RegisterData &r) { fillRegister(r, 3); });
  const std::string before = s.screen();
  s.play("{F10}{Esc}");
  EXPECT_EQ(s.screen(), before);
  EXPECT_EQ(s.text(7, 20, 4), " 104");
  EXPECT_EQ(s.ctx.reg.cursorRow, 7);
  EXPECT_EQ(s.ctx.reg.cursorColumn, 25);
}

TEST(DispatcherTest, HelpFromTheOtherPanelReturnsToTheChecks) {
  Scenario s;
  s.startWith([](RegisterData &r) { fillRegister(r, 3, 3); });
  s.play("{F7}{F10}{Esc}");
  EXPECT_EQ(s.ctx.reg.cursorColumn, 25);
  EXPECT_EQ(s.ctx.reg.cursorRow, 7);
  s.play("{Down}1");
  // The charge may be empty or all spaces, so the check looks for a character that is not a space.
  EXPECT_EQ(s.ctx.reg.serviceCharge.find_first_not_of(' '), std::string::npos)
      << "nothing of the lists leaks into a charge";
}

} // namespace
} // namespace pelkora

namespace pelkora {
namespace {

TEST(DispatcherTest, ColourPanelThenHelpThenF1ChangesNoColour) {
  testing::Scenario s;
  s.startWith([](RegisterData &r) { testing::fillRegister(r, 3); });
  s.play("{CF1}{F8}{F10}{Esc}");
  EXPECT_EQ(s.ctx.reg.cursorColumn, 0) << "no field after the help from a panel";
  // Copied once the help is closed, so that F1 is the only key between the copy and the
  // comparison.
  const ColourSettings colours = s.ctx.reg.colours;
  s.play("{F1}");
  EXPECT_EQ(s.ctx.reg.colours, colours);
  EXPECT_EQ(s.ctx.reg.colours.background, 6);
  EXPECT_EQ(s.ctx.reg.cursorColumn, 25);
  EXPECT_EQ(s.ctx.reg.cursorRow, 7);
}

} // namespace
} // namespace pelkora
