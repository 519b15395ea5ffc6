/*
 * Checks where the arrow keys take the cursor on the register screen and what a move stores,
 * throws away or proposes on its way. The first three tests are tables of MoveCase rows run by
 * runMoveCases, which starts a new Scenario for each row, so no case sees the cursor, beeps or
 * data of another. The later tests play longer scripts and compare the stored register with the
 * screen, because the two differ while a field is being edited. On a page, 20 entries fill rows 4
 * to 23 of a column, and checks 21 to 40 continue in the right column.
 */
#include "support/scenario.h"

#include <gtest/gtest.h>

namespace pelkora {
namespace {

using testing::fillRegister;
using testing::Scenario;

// Entries stored in each list before the move. They also fix the first empty slot: 5 checks fill
// rows 4 to 8, so row 9 is the first empty one, and 25 checks fill the left column and leave row 9
// of the right column empty.
struct Counts {
  int checks, atm, deposits;
};

// One move (or a short script) from a given field; where the cursor ends and
// how many beeps it took.
struct MoveCase {
  const char *name;
  Counts counts;
  // The column selects both list and field: 18, 20 and 25 are mark, number and amount of the left
  // checks, 37, 39 and 44 those of the right checks, 56 and 66 amount and mark of the ATM list, 69
  // and 79 those of the deposits.
  int row, column;
  const char *script;
  int endRow, endColumn;
  // In these tables a refused move beeps once and ends on the field it started from.
  int beeps;
};

// Takes a half-open pointer range so that tables of different lengths share one body. The checks
// are EXPECT, not ASSERT, so a failing case does not keep the later rows from running.
void runMoveCases(const MoveCase *begin, const MoveCase *end) {
  for (const MoveCase *c = begin; c != end; ++c) {
    SCOPED_TRACE(c->name);
    Scenario s;
    const Counts counts = c->counts;
    s.startWith(
        [&](RegisterData &r) { fillRegister(r, counts.checks, counts.atm, counts.deposits); });
    // Starting puts the cursor on the first empty check amount, so the field of the case can only
    // be set afterwards.
    s.placeCursor(c->row, c->column);
    s.play(c->script);
    EXPECT_EQ(s.ctx.reg.cursorRow, c->endRow);
    EXPECT_EQ(s.ctx.reg.cursorColumn, c->endColumn);
    EXPECT_EQ(s.beeps(), c->beeps);
    // Whatever the move, the field under the cursor is the one highlighted.
    EXPECT_TRUE(s.cell(s.ctx.reg.cursorRow, s.ctx.reg.cursorColumn).blink());
  }
}

TEST(MovementTest, CheckColumnsUpAndDown) {
  // Amounts and numbers may go one row past the last check, onto the first empty slot, but marks
  // may not: with 5 checks an amount reaches row 9 and a mark stops on row 8. This is why exactly
  // 20 checks make the mark on row 23 beep, while 25 checks let it go on to the right column.
  const MoveCase cases[] = {
      {"empty: Down on the first slot beeps", {0, 0, 0}, 4, 25, "{Down}", 4, 25, 1},
      {"empty: Up beeps", {0, 0, 0}, 4, 25, "{Up}", 4, 25, 1},
      {"Up from an amount", {5, 0, 0}, 6, 25, "{Up}", 5, 25, 0},
      {"Down between amounts", {5, 0, 0}, 5, 25, "{Down}", 6, 25, 0},
      {"Down stops at the first empty slot", {5, 0, 0}, 9, 25, "{Down}", 9, 25, 1},
      {"left bottom continues top right", {25, 0, 0}, 23, 25, "{Down}", 4, 44, 0},
      {"Down on row 23 right always beeps", {39, 0, 0}, 23, 44, "{Down}", 23, 44, 1},
      {"number Down onto a numbered row", {5, 0, 0}, 5, 20, "{Down}", 6, 20, 0},
      {"number Down onto the proposed number", {5, 0, 0}, 8, 20, "{Down}", 9, 20, 0},
      {"number Down past the proposed number beeps", {5, 0, 0}, 9, 20, "{Down}", 9, 20, 1},
      {"number Down on row 23 to the right column", {25, 0, 0}, 23, 20, "{Down}", 4, 39, 0},
      {"number Down on row 23 right beeps", {39, 0, 0}, 23, 39, "{Down}", 23, 39, 1},
      {"number Up from row 4 beeps", {5, 0, 0}, 4, 20, "{Up}", 4, 20, 1},
      {"left marks stop at the last check", {5, 0, 0}, 8, 18, "{Down}", 8, 18, 1},
      {"left marks run on to the right column", {25, 0, 0}, 23, 18, "{Down}", 4, 37, 0},
      {"left marks with exactly 20 checks beep", {20, 0, 0}, 23, 18, "{Down}", 23, 18, 1},
      {"right marks stop at the last check", {25, 0, 0}, 8, 37, "{Down}", 8, 37, 1},
      {"marks Up from row 4 beeps", {5, 0, 0}, 4, 37, "{Up}", 4, 37, 1},
  };
  runMoveCases(std::begin(cases), std::end(cases));
}

TEST(MovementTest, AtmAndDepositColumnsUpAndDown) {
  // The ATM list has one column of 20 slots, so Down on row 23 has nowhere to continue, unlike in
  // the left check column.
  const MoveCase cases[] = {
      {"ATM Down between entries", {0, 3, 0}, 4, 56, "{Down}", 5, 56, 0},
      {"ATM Down from the first empty slot beeps", {0, 3, 0}, 7, 56, "{Down}", 7, 56, 1},
      {"ATM Down on row 23 beeps", {0, 20, 0}, 23, 56, "{Down}", 23, 56, 1},
      {"ATM Up", {0, 3, 0}, 7, 56, "{Up}", 6, 56, 0},
      {"deposit marks stop at the last entry", {0, 0, 2}, 5, 79, "{Down}", 5, 79, 1},
      {"ATM marks walk down", {0, 3, 0}, 4, 66, "{Down}{Down}", 6, 66, 0},
  };
  runMoveCases(std::begin(cases), std::end(cases));
}

TEST(MovementTest, LeftAndRight) {
  // A move towards the checks keeps its row when a right check is there, and otherwise goes to the
  // first empty slot: with 25 checks, row 5 stays row 5 but row 12 becomes row 9. A move from an
  // amount into the ATM list goes to its first empty slot even if the same row holds an entry:
  // with 3 entries, row 5 leads to row 7.
  const MoveCase cases[] = {
      {"empty: Left to the number", {0, 0, 0}, 4, 25, "{Left}", 4, 20, 0},
      {"empty: Right goes to the ATM list", {0, 2, 0}, 4, 25, "{Right}", 6, 56, 0},
      {"number Left beeps", {5, 0, 0}, 4, 20, "{Left}", 4, 20, 1},
      {"number Right to its amount", {5, 0, 0}, 4, 20, "{Right}", 4, 25, 0},
      {"amount Right onto a numbered right row", {25, 0, 0}, 5, 25, "{Right}", 5, 39, 0},
      {"amount Right to the right column's first empty slot",
       {25, 0, 0},
       12,
       25,
       "{Right}",
       9,
       44,
       0},
      {"right number Left to the left amount", {25, 0, 0}, 5, 39, "{Left}", 5, 25, 0},
      {"right number Right to its amount", {25, 0, 0}, 5, 39, "{Right}", 5, 44, 0},
      {"right amount Left", {25, 0, 0}, 5, 44, "{Left}", 5, 39, 0},
      {"right amount Right to the ATM list", {25, 3, 0}, 5, 44, "{Right}", 7, 56, 0},
      {"ATM amount Right to the deposits", {0, 3, 1}, 5, 56, "{Right}", 5, 69, 0},
      {"ATM amount Left to the first empty check", {2, 3, 0}, 5, 56, "{Left}", 6, 25, 0},
      {"ATM amount Left onto a right check", {25, 3, 0}, 5, 56, "{Left}", 5, 44, 0},
      {"ATM amount Left to the right column's first empty slot",
       {25, 3, 0},
       12,
       56,
       "{Left}",
       9,
       44,
       0},
      {"deposit amount Left to the ATM list", {0, 3, 1}, 4, 69, "{Left}", 7, 56, 0},
      {"deposit amount Right beeps", {0, 0, 1}, 4, 69, "{Right}", 4, 69, 1},
      {"left mark Left beeps", {5, 0, 0}, 4, 18, "{Left}", 4, 18, 1},
      {"left mark Right without right checks: F4", {5, 0, 0}, 6, 18, "{Right}", 4, 18, 0},
      {"left mark Right onto a right check", {25, 0, 0}, 6, 18, "{Right}", 6, 37, 0},
      {"left mark Right to the top of the right marks", {25, 0, 0}, 12, 18, "{Right}", 4, 37, 0},
      {"right mark Left", {25, 0, 0}, 6, 37, "{Left}", 6, 18, 0},
      {"right mark Right: F5", {25, 3, 0}, 6, 37, "{Right}", 4, 66, 0},
      {"ATM mark Right: F6", {0, 3, 2}, 5, 66, "{Right}", 4, 79, 0},
      {"ATM mark Left onto a right check mark", {25, 3, 0}, 5, 66, "{Left}", 5, 37, 0},
      {"deposit mark Left: F5", {0, 3, 2}, 5, 79, "{Left}", 4, 66, 0},
      {"deposit mark Right beeps", {0, 3, 2}, 5, 79, "{Right}", 5, 79, 1},
  };
  runMoveCases(std::begin(cases), std::end(cases));
}

TEST(MovementTest, DownFromANewAmountCommitsAndProposes) {
  Scenario s;
  s.startWith([](RegisterData &r) { fillRegister(r, 2); });
  ASSERT_EQ(s.ctx.reg.cursorRow, 6);
  EXPECT_EQ(s.text(6, 20, 4), " 103");
  s.play("1234{Down}");
  EXPECT_EQ(s.ctx.reg.checkCount, 3);
  EXPECT_EQ(s.ctx.reg.checks[2].amount.text(), "    12.34");
  EXPECT_EQ(s.text(7, 20, 4), " 104");
  // The proposal is stored in the slot just past the counted checks, so checks[3] has a number
  // although the count of 3 does not include it.
  EXPECT_EQ(s.ctx.reg.checks[3].number.text(), " 104");
  EXPECT_EQ(s.ctx.reg.cursorRow, 7);
  EXPECT_EQ(s.ctx.reg.cursorColumn, 25);
}

// With 19 checks the cursor starts on row 23. The amount typed there makes 20, and the next slot,
// index 20, is row 4 of the right column with number 101 + 20 = 121.
TEST(MovementTest, NewAmountOnLeftBottomProposesAtTopRight) {
  Scenario s;
  s.startWith([](RegisterData &r) { fillRegister(r, 19); });
  s.play("500{Down}");
  EXPECT_EQ(s.ctx.reg.checkCount, 20);
  EXPECT_EQ(s.text(4, 39, 4), " 121");
  EXPECT_EQ(s.ctx.reg.cursorRow, 4);
  EXPECT_EQ(s.ctx.reg.cursorColumn, 44);
}

// Right commits the number field, and committing an empty number deletes the check. Check 103
// moves up into its place, and the cursor stays on the number instead of going on to the amount.
TEST(MovementTest, ErasedNumberThenRightRemovesTheCheck) {
  Scenario s;
  s.startWith([](RegisterData &r) { fillRegister(r, 3); });
  s.placeCursor(5, 20);
  // Each Backspace drops the last digit, so " 102" becomes "  10", "   1" and then blank; the
  // fourth finds the field already empty.
  s.play("{BS}{BS}{BS}{BS}");
  EXPECT_EQ(s.text(5, 20, 4), "    ");
  s.play("{Right}");
  EXPECT_EQ(s.ctx.reg.checkCount, 2);
  EXPECT_EQ(s.ctx.reg.checks[1].number.text(), " 103");
  EXPECT_EQ(s.ctx.reg.cursorRow, 5);
  EXPECT_EQ(s.ctx.reg.cursorColumn, 20);
  EXPECT_EQ(s.text(5, 20, 4), " 103");
}

// Up leaves the number field without committing, so the same erasure that deletes a check with
// Right must change nothing here.
TEST(MovementTest, ErasedNumberIsNeverThrownAwayByADiscardingMove) {
  Scenario s;
  s.startWith([](RegisterData &r) { fillRegister(r, 3); });
  s.placeCursor(5, 20);
  s.play("{BS}{BS}{BS}{BS}{Up}");
  EXPECT_EQ(s.ctx.reg.checkCount, 3);
  EXPECT_EQ(s.ctx.reg.checks[1].number.text(), " 102");
  EXPECT_EQ(s.text(5, 20, 4), " 102") << "the stored number is shown again";
  EXPECT_EQ(s.ctx.reg.cursorRow, 4);
}

// Left from the right amount commits as Left from the left amount does, also
// on the first empty slot: what the screen shows there is in the list.
TEST(MovementTest, LeftFromANewRightAmountCommitsIt) {
  Scenario s;
  s.startWith([](RegisterData &r) { fillRegister(r, 22); });
  // 22 checks leave index 22 as the first empty slot, which is row 4 + (22 - 20) = 6 of the right
  // column.
  ASSERT_EQ(s.ctx.reg.cursorRow, 6);
  ASSERT_EQ(s.ctx.reg.cursorColumn, 44);
  s.play("777{Left}");
  EXPECT_EQ(s.ctx.reg.checkCount, 23);
  EXPECT_EQ(s.ctx.reg.checks[22].amount.text(), "     7.77");
  EXPECT_EQ(s.ctx.reg.cursorColumn, 39);
  // Going back over the amount just counted and pressing Enter must not count it a second time;
  // Enter only moves on to the next row.
  s.play("{Right}{Enter}");
  EXPECT_EQ(s.ctx.reg.checkCount, 23);
  EXPECT_EQ(s.ctx.reg.cursorRow, 7);
}

// The panel's fields lie between rows 7 and 13 of column 60. Up on the first row stores the typed
// value and wraps to the last, and Down wraps back, both silently; the two beeps come from Left
// and Right, which have no neighbour here.
TEST(MovementTest, OtherPanelRowsWrapAndStore) {
  Scenario s;
  s.startWith([](RegisterData &) {});
  s.play("{F7}");
  ASSERT_EQ(s.ctx.reg.cursorColumn, 60);
  ASSERT_EQ(s.ctx.reg.cursorRow, 7);
  s.play("500{Up}");
  EXPECT_EQ(s.ctx.reg.serviceCharge, "     5.00");
  EXPECT_EQ(s.ctx.reg.cursorRow, 13);
  s.play("{Down}{Left}{Right}");
  EXPECT_EQ(s.ctx.reg.cursorRow, 7);
  EXPECT_EQ(s.beeps(), 2);
}

// Column 0 means that no field is being edited. Arrows are then ignored without a sound, unlike a
// refused move, which beeps.
TEST(MovementTest, NoFieldStateIgnoresArrows) {
  Scenario s;
  s.startWith([](RegisterData &r) { fillRegister(r, 3); });
  s.play("{F9}");
  ASSERT_EQ(s.ctx.reg.cursorColumn, 0);
  // Taken after F9, so that only a change made by the arrows can make the comparison fail.
  const std::string before = s.screen();
  s.play("{Up}{Down}{Left}{Right}");
  EXPECT_EQ(s.screen(), before);
  EXPECT_EQ(s.ctx.reg.cursorColumn, 0);
  EXPECT_EQ(s.beeps(), 0);
}

} // namespace
} // namespace pelkora
