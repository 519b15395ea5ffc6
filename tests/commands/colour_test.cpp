#include "commands/colour_settings.h"

#include "core/field_map.h"

#include "screen/keys.h"
#include "support/scenario.h"

#include <gtest/gtest.h>

#include <vector>

namespace pelkora {
namespace {

using testing::Scenario;

constexpr std::uint8_t kFullBlock = 219;

struct EmptyRegister : Scenario {
  EmptyRegister() {
    startWith([](RegisterData &) {});
  }
};

// Cells that show each setting on the main screen, with the cursor on the
// amount of the first check slot (row 4, column 25).
int shownBackground(const Scenario &s) {
  return s.cell(2, 40).background();
}
int shownForeground(const Scenario &s) {
  return s.cell(3, 23).foreground();
} // "Checks"
int shownBorder(const Scenario &s) {
  return s.cell(1, 16).foreground();
}
int shownCursor(const Scenario &s) {
  return s.cell(4, 25).background();
}

TEST(ColourTest, EachCtrlKeyStepsItsSettingInTurn) {
  struct Case {
    const char *key;
    std::int32_t ColourSettings::*setting;
    int (*shown)(const Scenario &);
    int start;
    std::vector<int> values;
  } const kCases[] = {
      {"{CF1}", &ColourSettings::background, shownBackground, 7, {6, 5, 4, 3, 2, 1, 0, 6, 5}},
      {"{CF2}", &ColourSettings::foreground, shownForeground, 0, {14, 13, 12}},
      {"{CF2}", &ColourSettings::foreground, shownForeground, 2, {1, 0, 14}},
      {"{CF3}", &ColourSettings::border, shownBorder, 11, {12, 13, 14, 15, 1, 2}},
      {"{CF4}", &ColourSettings::cursor, shownCursor, 3, {4, 5, 6, 7, 0, 1, 2, 3}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.key) + " from " + std::to_string(c.start));
    Scenario s;
    s.startWith([&](RegisterData &reg) { reg.colours.*c.setting = c.start; });
    const ColourSettings before = s.ctx.reg.colours;
    for (int expected : c.values) {
      s.play(c.key);
      EXPECT_EQ(s.ctx.reg.colours.*c.setting, expected);
      EXPECT_EQ(c.shown(s), expected);
    }
    // The other three settings stay as they were.
    ColourSettings others = s.ctx.reg.colours;
    others.*c.setting = before.*c.setting;
    EXPECT_EQ(others, before);
    EXPECT_EQ(s.beeps(), 0);
  }
}

TEST(ColourTest, StepsFromTheEdges) {
  struct Case {
    std::uint8_t key;
    ColourSettings from;
    ColourSettings to;
  } const kCases[] = {
      {scan::CtrlF3, {7, 0, 3, 15}, {7, 0, 3, 1}},
      {scan::CtrlF4, {7, 0, 7, 11}, {7, 0, 0, 11}},
      {scan::CtrlF2, {7, 0, 3, 11}, {7, 14, 3, 11}},
      {scan::CtrlF1, {0, 0, 3, 11}, {6, 0, 3, 11}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE("scan code " + std::to_string(c.key));
    EmptyRegister s;
    s.ctx.reg.colours = c.from;
    adjustColour(s.ctx, c.key);
    EXPECT_EQ(s.ctx.reg.colours, c.to);
  }
}

// Ctrl+F2 redraws the lists only: the frame, banner and menu keep the old
// text colour until the next full redraw; Ctrl+F4 changes the highlight alone.
TEST(ColourTest, WhatEachKeyRedraws) {
  EmptyRegister s;
  s.play("{CF2}");
  EXPECT_EQ(s.cell(3, 23).foreground(), 14); // "Checks"
  EXPECT_EQ(s.cell(4, 20).foreground(), 14); // the proposed number
  EXPECT_EQ(s.cell(1, 5).foreground(), 0);   // left of the banner, in the old text colour
  s.play("{CF3}");
  EXPECT_EQ(s.cell(1, 5).foreground(), 14);
  EXPECT_EQ(s.cell(1, 16).foreground(), 12);

  const ScreenModel before = s.console.model();
  s.play("{CF4}");
  EXPECT_EQ(s.cell(4, 25).background(), 4);
  EXPECT_TRUE(s.cell(4, 25).blink());
  for (int row = 1; row <= 25; ++row)
    for (int column = 1; column <= 80; ++column)
      if (row != 4 || column < 25 || column > 33) {
        EXPECT_EQ(s.cell(row, column), before.at(row, column))
            << "row " << row << " column " << column;
      }
}

// After the redraw the Enter handed on acts on the field under the cursor.
TEST(ColourTest, RedrawThenEnterOnTheFieldUnderTheCursor) {
  Scenario s;
  s.startWith([](RegisterData &reg) { testing::fillRegister(reg, 0, 5); });
  s.placeCursor(6, 56);
  s.play("{CF1}");
  EXPECT_EQ(s.ctx.reg.colours.background, 6);
  EXPECT_EQ(s.ctx.reg.cursorRow, 7);
  EXPECT_EQ(s.ctx.reg.cursorColumn, 56);
  EXPECT_TRUE(s.cell(7, 56).blink());
  EXPECT_FALSE(s.cell(6, 56).blink());
  EXPECT_EQ(s.text(6, 56, 9), "    30.00");
  EXPECT_EQ(s.cell(6, 56).background(), 6);
}

TEST(ColourTest, ColourPanelLinesAndSchemes) {
  const char *const kLines[] = {
      "Monochrome . . . . . . . . <F1>  ",  "LCD  . . . . . . . . . . . <F2>  ",
      "Color                            ",  " Background  . . . . . Ctrl<F1>  ",
      " Foreground  . . . . . Ctrl<F2>  ",  " Border  . . . . . . . Ctrl<F3>  ",
      " Cursor  . . . . . . . Ctrl<F4>  ",  "                                 ",
      "<ESC> . . . . . . . . . return    ",
  };
  EmptyRegister s;
  const std::string underPanel = s.text(16, 20, 47);
  s.play("{F8}");
  EXPECT_EQ(s.ctx.reg.cursorColumn, 0);
  for (int i = 0; i < 9; ++i) {
    SCOPED_TRACE(kLines[i]);
    const std::string line = kLines[i];
    EXPECT_EQ(s.text(12 + i, 28, static_cast<int>(line.size())), line);
  }
  EXPECT_EQ(s.cell(11, 21).ch, kFullBlock);
  EXPECT_EQ(s.cell(11, 64).ch, kFullBlock);

  struct Case {
    const char *script;
    ColourSettings colours;
    int cursorRow, cursorColumn;
  } const kCases[] = {
      {"{F8}{CF1}{CF1}{F2}", {0, 8, 3, 3}, 4, 56},  // LCD, then F2's own move
      {"{F8}{CF1}{CF1}{F1}", {7, 0, 3, 11}, 4, 25}, // Monochrome
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.script);
    EmptyRegister t;
    t.play(c.script);
    EXPECT_EQ(t.ctx.reg.colours, c.colours);
    EXPECT_EQ(t.ctx.reg.cursorRow, c.cursorRow);
    EXPECT_EQ(t.ctx.reg.cursorColumn, c.cursorColumn);
    EXPECT_EQ(t.text(16, 20, 47), underPanel);
    EXPECT_EQ(t.cell(16, 40).foreground(), c.colours.foreground);
    EXPECT_EQ(t.cell(16, 40).background(), c.colours.background);
    EXPECT_EQ(t.cell(1, 16).foreground(), c.colours.border);
    EXPECT_EQ(t.cell(c.cursorRow, c.cursorColumn).background(), c.colours.cursor);
    // The proposed number stays in the first empty slot through the redraw.
    EXPECT_EQ(t.text(4, 20, 4), " 100");
  }
}

// Esc leaves the colour panel with the colours as they are; F1 pressed on it
// still chooses Monochrome.
TEST(ColourTest, EscLeavesTheColourPanelUnchanged) {
  EmptyRegister s;
  const std::string underPanel = s.text(15, 20, 47);
  s.play("{F8}{CF1}{CF3}{Esc}");
  EXPECT_EQ(s.ctx.reg.colours, (ColourSettings{6, 0, 3, 12}));
  EXPECT_EQ(s.ctx.reg.activeFunctionKey, scan::F1);
  EXPECT_EQ(s.ctx.reg.cursorColumn, 25);
  EXPECT_EQ(s.text(15, 20, 47), underPanel);
  EXPECT_EQ(s.cell(1, 16).foreground(), 12);
  EXPECT_EQ(s.beeps(), 0);
}

// While the colour panel counts as open, each Ctrl+F key first puts back the
// characters the panel covered, in the text colours; the cursor stands on no
// field, so nothing is highlighted.
TEST(ColourTest, CtrlF4OnTheColourPanelPutsItsCharactersBack) {
  EmptyRegister s;
  const std::string underPanel = s.text(12, 20, 47);
  s.play("{F8}{CF4}");
  EXPECT_EQ(s.ctx.reg.colours.cursor, 4);
  EXPECT_EQ(s.text(12, 20, 47), underPanel);
  for (int row = 10; row <= 22; ++row)
    for (int column = 20; column <= 66; ++column) {
      EXPECT_FALSE(s.cell(row, column).blink());
      EXPECT_EQ(s.cell(row, column).background(), 7);
    }
  EXPECT_EQ(s.cell(4, 25).background(), 7); // the old highlight is not drawn again
}

TEST(ColourTest, NothingChangesWhileTheOtherPanelOrTheSummaryIsOpen) {
  for (const char *panel : {"{F7}", "{F9}"}) {
    SCOPED_TRACE(panel);
    EmptyRegister s;
    s.play(panel);
    const ScreenModel shown = s.console.model();
    const RegisterData before = s.ctx.reg;
    s.play("{CF1}{CF2}{CF3}{CF4}");
    EXPECT_EQ(s.ctx.reg.colours, before.colours);
    EXPECT_EQ(s.ctx.reg.cursorRow, before.cursorRow);
    EXPECT_EQ(s.ctx.reg.cursorColumn, before.cursorColumn);
    EXPECT_TRUE(s.console.model() == shown);
  }
}

// A full redraw with the cursor on no list amount still shows the proposed
// number of the first empty slot when its page is on screen.
TEST(ColourTest, ProposedNumberStaysVisibleThroughARedraw) {
  struct Case {
    const char *script;
  } const kCases[] = {{"{F5}{CF1}"}, {"{F4}{CF3}"}, {"{F3}{CF2}"}, {"{F8}{CF1}"}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.script);
    Scenario s;
    s.startWith([](RegisterData &reg) { testing::fillRegister(reg, 25, 2, 2); });
    ASSERT_EQ(s.text(9, 39, 4), " 126");
    s.play(c.script);
    EXPECT_EQ(s.text(9, 39, 4), " 126");
    EXPECT_EQ(s.ctx.reg.checks[25].number.text(), " 126");
  }
}

// Digits typed into a field and followed by a colour key are kept: the value
// goes into the register before the lists are drawn again from it, on every
// list, in both check columns, and for the keys that redraw the lists.
TEST(ColourTest, DigitsTypedBeforeAColourKeyAreKept) {
  struct Case {
    const char *keys;
    int checks;
    ListId list;
    int slot;
    const char *amount;
    int count;
  } const cases[] = {
      {"55{CF1}", 5, ListId::Checks, 5, "      .55", 6},             // the first empty slot
      {"{Up}55{CF3}", 5, ListId::Checks, 4, "      .55", 5},         // a check of the list
      {"{Up}55{CF2}", 5, ListId::Checks, 4, "      .55", 5},         // the lists only
      {"55{CF1}", 25, ListId::Checks, 25, "      .55", 26},          // the right column
      {"{Up}55{CF1}", 45, ListId::Checks, 44, "      .55", 45},      // a later page
      {"{PgUp}{Up}55{CF1}", 45, ListId::Checks, 4, "      .55", 45}, // not the last page
      {"{F2}55{CF1}", 5, ListId::Atm, 3, "      .55", 4},
      {"{F2}{Up}55{CF3}", 5, ListId::Atm, 2, "      .55", 3},
      {"{F3}55{CF1}", 5, ListId::Deposits, 2, "      .55", 3},
      {"{F3}{Up}55{CF2}", 5, ListId::Deposits, 1, "      .55", 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.keys);
    Scenario s;
    s.startWith([&](RegisterData &reg) { testing::fillRegister(reg, c.checks, 3, 2); });
    s.play(c.keys);
    const RegisterData &reg = s.ctx.reg;
    const std::string amount = c.list == ListId::Checks ? reg.checks[c.slot].amount.text()
                               : c.list == ListId::Atm  ? reg.atmEntries[c.slot].amount.text()
                                                        : reg.deposits[c.slot].amount.text();
    EXPECT_EQ(amount, c.amount);
    EXPECT_EQ(c.list == ListId::Checks ? reg.checkCount
              : c.list == ListId::Atm  ? reg.atmCount
                                       : reg.depositCount,
              c.count);
  }

  // A check number typed over the number of a check.
  Scenario s;
  s.startWith([](RegisterData &reg) { testing::fillRegister(reg, 5); });
  s.play("{Up}{Left}55{CF1}");
  EXPECT_EQ(s.ctx.reg.checks[4].number.text(), "  55");
}

// The cells of the list area shown as the cursor: blinking on the cursor
// colour.
std::vector<std::pair<int, int>> highlightedCells(const Scenario &s) {
  std::vector<std::pair<int, int>> cells;
  for (int row = kFirstListRow; row <= kLastListRow; ++row)
    for (int column = col::LeftMark; column <= col::DepositMark; ++column) {
      const Cell &cell = s.cell(row, column);
      if (cell.blink() && cell.background() == s.ctx.reg.colours.cursor)
        cells.emplace_back(row, column);
    }
  return cells;
}

// The text colour redraws the lists but not the rows below them: a cursor
// that the redraw moves off such a row (a mark below the last entry, after a
// Del) leaves no highlight behind.
TEST(ColourTest, TheForegroundKeyLeavesOneHighlight) {
  const struct {
    int checks;
    const char *keys;
    int row, column;
  } cases[] = {
      {2, "{F4}{Down}{Del}{CF2}", 4, col::LeftMark},
      {22, "{F4}{Right}{Down}{Del}{CF2}", 4, col::RightMark},
      {5, "{Up}{Left}{Del}{CF2}", 7, col::LeftAmount},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.keys);
    Scenario s;
    s.startWith([&](RegisterData &reg) { testing::fillRegister(reg, c.checks); });
    s.play(c.keys);
    EXPECT_EQ(s.ctx.reg.cursorRow, c.row);
    EXPECT_EQ(s.ctx.reg.cursorColumn, c.column);
    std::vector<std::pair<int, int>> field;
    for (int column = c.column; column < c.column + fieldWidth(c.column); ++column)
      field.emplace_back(c.row, column);
    EXPECT_EQ(highlightedCells(s), field) << s.screen();
  }
}

} // namespace
} // namespace pelkora
