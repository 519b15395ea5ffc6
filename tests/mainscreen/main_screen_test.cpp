/*
 * Checks what the main screen shows right after start-up, for registers from empty to full. Each
 * test builds a Scenario, hands startWith a callback that shapes the register, then reads the
 * screen back as a whole, as a run of text or as single cells with their code, colours and blink.
 * Rows and columns count from 1. startWith has to come first, since the checks read what it drew
 * and the register it left in s.ctx.reg.
 */
#include "support/scenario.h"

#include <gtest/gtest.h>

namespace pelkora {
namespace {

using testing::fillRegister;
using testing::Scenario;

// The whole main screen of an empty register ('#' stands for the block and
// shade characters, checked by code below).
const char *const kEmptyMainScreen[] = {
    "               ################          P E L K O R A           ###############",
    "################     Page  1                                                   #",
    "               #      Checks                               Atm       Deposits  #",
    " ESC> Quit     #    100                                                        #",
    " ###############                                                               #",
    " Checkbook     #                                                               #",
    "  F1> Check    #                                                               #",
    "  F2> ATM      #                                                               #",
    "  F3> Deposit  #                                                               #",
    " ###############                                                               #",
    " Statement     #                                                               #",
    "  F4> Check    #                                                               #",
    "  F5> ATM      #                                                               #",
    "  F6> Deposit  #                                                               #",
    "  F7> Other    #                                                               #",
    " ###############                                                               #",
    "  F8> Color    #                                                               #",
    "  F9> Summary  #                                                               #",
    "  F10> Help    #                                                               #",
    " ###############                                                               #",
    " ###############                                                               #",
    " ###############                                                               #",
    " ###############                                                               #",
    "               #Y/N tick statement items  Ins/Del add/remove  PgUp/PgDn pages  #",
    "################################################################################",
};

TEST(MainScreenTest, EmptyRegisterLayoutGlyphsAndColours) {
  Scenario s;
  s.startWith([](RegisterData &) {});
  std::string expected;
  for (const char *line : kEmptyMainScreen)
    expected += std::string(line) + "\n";
  // Compares all 25 rows at once, so a stray character anywhere fails. Different frame characters
  // come out alike as '#' here, which is why the codes of chosen cells are checked below.
  EXPECT_EQ(s.screen(), expected);

  auto code = [&](int r, int c) { return s.cell(r, c).ch; };
  EXPECT_EQ(code(1, 16), 219);
  EXPECT_EQ(code(1, 80), 219);
  EXPECT_EQ(code(2, 1), 219);
  EXPECT_EQ(code(2, 16), 221);
  EXPECT_EQ(code(2, 80), 222);
  EXPECT_EQ(code(5, 2), 223);
  EXPECT_EQ(code(5, 16), 221) << "the separator ends in a left half block";
  EXPECT_EQ(code(20, 2), 177);
  EXPECT_EQ(code(25, 1), 219);

  // Frame colours: border on background; the corner before the banner in
  // text colour on black; text colours inside; the page digit blinks.
  EXPECT_EQ(s.cell(1, 20).foreground(), 11);
  EXPECT_EQ(s.cell(1, 20).background(), 7);
  EXPECT_EQ(s.cell(1, 1).background(), 0);
  EXPECT_EQ(s.cell(7, 5).foreground(), 11);
  EXPECT_EQ(s.cell(3, 23).foreground(), 0);
  EXPECT_EQ(s.cell(2, 28).foreground(), 0);
  EXPECT_TRUE(s.cell(2, 28).blink());
  EXPECT_EQ(s.cell(24, 20).foreground(), 11);
  // The highlight: blinking text colour on the cursor colour, 9 cells.
  for (int c = 25; c <= 33; ++c)
    EXPECT_TRUE(s.cell(4, c).blink() && s.cell(4, c).background() == 3) << c;
  // Column 34 is the first one past the field (25 + 9), so the highlight must stop exactly at its
  // edge.
  EXPECT_FALSE(s.cell(4, 34).blink());
  EXPECT_TRUE(s.backend.cursorHidden);
}

// A page holds 40 checks in two columns of 20, on rows 4 to 23, and the cursor starts on the first
// empty slot. 59 checks fill page 1 and 19 slots of page 2, so it lands on row 4 + 19 = 23 of the
// left column. With 200 checks no slot is free and it rests on the last check, at the foot of page
// 5.
TEST(MainScreenTest, StartPageAndCursorFollowTheCount) {
  struct Case {
    int checks;
    const char *page;
    int row, column;
    const char *number; // shown beside the cursor, or nullptr
  } cases[] = {
      {0, "1", 4, 25, " 101"},  {19, "1", 23, 25, " 120"}, {20, "1", 4, 44, " 121"},
      {40, "2", 4, 25, " 141"}, {59, "2", 23, 25, " 160"}, {200, "5", 23, 44, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.checks);
    Scenario s;
    s.startWith([&](RegisterData &r) { fillRegister(r, c.checks); });
    EXPECT_EQ(s.text(2, 28, 1), c.page);
    EXPECT_EQ(s.ctx.reg.cursorRow, c.row);
    EXPECT_EQ(s.ctx.reg.cursorColumn, c.column);
    if (c.number) {
      // The four-character number starts five columns left of the amount: at column 20 in the left
      // list, 39 in the right.
      EXPECT_EQ(s.text(c.row, c.column - 5, 4), c.number);
      // Slots count from 0, so index c.checks is the first empty one. The proposed number must be
      // stored there, not merely drawn.
      EXPECT_EQ(s.ctx.reg.checks[c.checks].number.text(), c.number);
    } else {
      // The 200th check is filled with 200.00, so this amount at the cursor position shows which
      // check is there.
      EXPECT_EQ(s.text(23, 44, 9), "   200.00");
      EXPECT_EQ(s.ctx.reg.checks[200].number.text(), " 301") << "the spare number field";
    }
  }
}

// Without a next number the checks go on from the last numbered one, and
// what is shown is what is stored.
TEST(MainScreenTest, MissingFirstLineGoesOnFromTheLastNumber) {
  const struct {
    int checks;
    // 25 checks fill the left column and five rows of the right one, so the next number stands on
    // row 4 + 5 = 9, column 39.
    int row, column;
    const char *shown;
  } cases[] = {
      {3, 7, 20, " 104"},
      {0, 4, 20, " 100"},
      {25, 9, 39, " 126"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.checks);
    Scenario s;
    s.startWith([&](RegisterData &r) {
      fillRegister(r, c.checks);
      // Cleared after fillRegister, which leaves a next number of its own: with 0 checks the test
      // above sees 101, while here the start value 100 remains.
      r.savedNextNumber.clear();
    });
    EXPECT_EQ(s.text(c.row, c.column, 4), c.shown);
    EXPECT_EQ(nextNumberSlot(s.ctx.reg).text(), c.shown);
  }
}

TEST(MainScreenTest, EntryListsAreDrawnWhole) {
  Scenario s;
  s.startWith([](RegisterData &r) {
    fillRegister(r, 0, 20, 1);
    r.atmEntries[3].mark.store(std::string(1, kCheckMark));
  });
  EXPECT_EQ(s.text(4, 56, 9), "    10.00");
  EXPECT_EQ(s.text(23, 56, 9), "   200.00");
  // Index 3 is the fourth withdrawal, drawn on row 4 + 3 = 7; its tick stands just beyond the
  // amount in columns 56 to 64.
  EXPECT_EQ(s.text(7, 66, 1), std::string(1, kCheckMark));
  EXPECT_EQ(s.text(4, 69, 9), "    10.00");
  // Only one deposit was filled in, so the second row must be blank rather than show a zero
  // amount.
  EXPECT_EQ(s.text(5, 69, 9), "         ");
}

} // namespace
} // namespace pelkora
