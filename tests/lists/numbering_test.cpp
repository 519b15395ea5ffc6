#include "lists/numbering.h"

#include "register/check_number.h"
#include "support/scenario.h"

#include <gtest/gtest.h>

namespace pelkora {
namespace {

using testing::fillRegister;
using testing::Scenario;

TEST(NumberingTest, NumericValueOfACheckNumber) {
  struct Case {
    const char *text;
    int value;
  } cases[] = {{" 100", 100}, {"140 ", 140}, {"    ", 0}, {"", 0}, {"12a4", 12}, {"\0\0\0\0", 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(checkNumberValue(c.text), c.value);
  }
}

TEST(NumberingTest, ProposalKeepsANumberedNextCheckOtherwiseCountsOn) {
  struct Case {
    const char *name;
    const char *current, *next;
    const char *proposed;
  } cases[] = {
      {"next is numbered", " 100", " 250", " 250"},
      {"next is blank", " 100", "    ", " 101"},
      {"next is zero", " 100", "   0", " 101"},
      {"left-aligned next is rewritten", " 139", "140 ", " 140"},
      {"current without a number", "    ", "    ", "   1"},
      {"after 9999 the numbering starts again", "9999", "    ", "   1"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s;
    s.startWith([&](RegisterData &r) {
      fillRegister(r, 2);
      r.checks[0].number.store(c.current);
      r.checks[1].number.store(c.next);
    });
    EXPECT_EQ(proposeNextNumber(s.ctx, 4, 25), c.proposed);
    EXPECT_EQ(s.ctx.reg.checks[1].number.text(), c.proposed);
  }
}

TEST(NumberingTest, EmptyRegisterOpensWith100OrTheCarriedNumber) {
  Scenario fresh;
  fresh.startWith([](RegisterData &) {});
  fresh.play("{End}");
  EXPECT_EQ(fresh.text(4, 20, 4), " 100");
  EXPECT_EQ(fresh.ctx.reg.checks[0].number.text(), " 100");
  EXPECT_EQ(fresh.ctx.reg.cursorRow, 4);
  EXPECT_EQ(fresh.ctx.reg.cursorColumn, 25);

  // All checks reconciled last month: the numbering goes on from 150.
  Scenario carried;
  carried.startWith([](RegisterData &r) { r.savedNextNumber = " 150"; });
  carried.play("{End}{F1}{CF4}");
  EXPECT_EQ(carried.text(4, 20, 4), " 150");
  EXPECT_EQ(carried.ctx.reg.checks[0].number.text(), " 150");
}

TEST(NumberingTest, PageOpeningNumberIsPlainDigitsReadBackFromTheScreen) {
  Scenario s;
  s.startWith([](RegisterData &r) {
    fillRegister(r, 40);
    r.checks[39].number.store(" 139");
  });
  s.play("{End}");
  EXPECT_EQ(s.text(2, 28, 1), "2");
  EXPECT_EQ(s.text(4, 20, 4), "140 ");
  EXPECT_EQ(s.ctx.reg.checks[40].number.text(), "140 ");
  // Later proposals read it by value.
  s.play("100{Enter}");
  EXPECT_EQ(s.text(5, 20, 4), " 141");
}

// The opening number of an empty last page is shorter than the field, which
// may still show the proposed number the start or a deletion put there: it
// must replace that number whole, not leave its last digit behind, on every
// way the cursor is sent to the first empty slot.
TEST(NumberingTest, PageOpeningNumberReplacesTheWholeNumberField) {
  struct Case {
    const char *name;
    int checks; // numbered from 100, the next number proposed after them
    const char *keys;
    const char *opening; // the field at row 4, column 20 afterwards
  } cases[] = {
      {"40 checks, F1", 40, "{F1}", "140 "},
      {"80 checks, F1", 80, "{F1}", "180 "},
      {"160 checks, F1", 160, "{F1}", "260 "},
      {"Esc closing the Other panel", 40, "{F7}{Esc}", "140 "},
      {"Esc closing the summary", 40, "{F9}{Esc}", "140 "},
      {"Left from the ATM list", 40, "{F2}{Left}", "140 "},
      {"the background colour's redraw", 40, "{CF1}", "140 "},
      {"the text colour's redraw", 40, "{CF2}", "140 "},
      {"the frame colour's redraw", 40, "{CF3}", "140 "},
      {"41 checks, the last one deleted from the top row", 41, "{Up}{Del}{F1}", "140 "},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s;
    s.startWith([&](RegisterData &r) { fillRegister(r, c.checks, 0, 0, 100); });
    s.play(c.keys);
    const int count = s.ctx.reg.checkCount;
    EXPECT_EQ(s.text(4, 20, 4), c.opening);
    EXPECT_EQ(s.ctx.reg.checks[count].number.text(), c.opening);
    ASSERT_EQ(s.ctx.reg.cursorRow, 4);
    ASSERT_EQ(s.ctx.reg.cursorColumn, 25);

    // The check typed there takes that number, and the next one follows it.
    s.play("500{Enter}");
    ASSERT_EQ(s.ctx.reg.checkCount, count + 1);
    const int opening = checkNumberValue(c.opening);
    EXPECT_EQ(checkNumberValue(s.ctx.reg.checks[count].number.view()), opening);
    EXPECT_EQ(s.text(5, 20, 4), fourDigits(opening + 1));
  }
}

TEST(NumberingTest, FromMarksAndNumbersToTheLastCheck) {
  Scenario s;
  s.startWith([](RegisterData &r) { fillRegister(r, 25); });
  s.placeCursor(4, 18);
  s.play("{End}");
  EXPECT_EQ(s.ctx.reg.cursorRow, 8);
  EXPECT_EQ(s.ctx.reg.cursorColumn, 37);

  Scenario t;
  t.startWith([](RegisterData &r) { fillRegister(r, 20); });
  t.placeCursor(4, 20);
  t.play("{End}");
  EXPECT_EQ(t.ctx.reg.cursorRow, 4);
  EXPECT_EQ(t.ctx.reg.cursorColumn, 44);
  EXPECT_EQ(t.text(4, 39, 4), " 121");
}

TEST(NumberingTest, NothingIsProposedOnAPageOtherThanTheLast) {
  Scenario s;
  s.startWith([](RegisterData &r) { fillRegister(r, 45); });
  s.play("{PgUp}{Down}{CF1}");
  EXPECT_EQ(s.text(2, 28, 1), "1");
  EXPECT_GE(s.ctx.reg.cursorRow, 4);
  EXPECT_LE(s.ctx.reg.cursorRow, 23);
  EXPECT_EQ(s.ctx.reg.checks[40].number.text(), " 141");
}

} // namespace
} // namespace pelkora
