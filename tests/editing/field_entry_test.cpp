#include "support/scenario.h"

#include <gtest/gtest.h>

namespace pelkora {
namespace {

using testing::Scenario;

const std::string kMark(1, kCheckMark);

// Starts on an empty register: the cursor on the amount of the first check
// slot, " 100" proposed beside it.
struct EmptyRegister : Scenario {
  EmptyRegister() {
    startWith([](RegisterData &) {});
  }
};

TEST(FieldEntryTest, TypicalRunOfKeysAddsACheck) {
  EmptyRegister s;
  const char *shown[] = {"      .01", "      .12", "     1.25", "    12.50", "   125.00"};
  for (int i = 0; i < 5; ++i) {
    s.play(std::string(1, "12500"[i]));
    EXPECT_EQ(s.text(4, 25, 9), shown[i]) << "after digit " << i + 1;
  }
  EXPECT_EQ(s.ctx.reg.checkCount, 0) << "typing alone stores nothing";
  s.play("{Enter}");
  EXPECT_EQ(s.ctx.reg.checkCount, 1);
  EXPECT_EQ(s.ctx.reg.checks[0].amount.text(), "   125.00");
  EXPECT_EQ(s.ctx.reg.checks[0].number.text(), " 100");
  EXPECT_EQ(s.text(5, 20, 4), " 101");
  EXPECT_EQ(s.ctx.reg.checks[1].number.text(), " 101");
  EXPECT_EQ(s.ctx.reg.cursorRow, 5);
  EXPECT_EQ(s.ctx.reg.cursorColumn, 25);
  EXPECT_EQ(s.beeps(), 0);
  // The highlight moved with the cursor: blinking text on the cursor colour.
  EXPECT_TRUE(s.cell(5, 25).blink());
  EXPECT_EQ(s.cell(5, 25).background(), 3);
  EXPECT_FALSE(s.cell(4, 25).blink());
  EXPECT_EQ(s.cell(4, 25).background(), 7);
}

TEST(FieldEntryTest, TypingAndBackspace) {
  struct Case {
    const char *name;
    int column; // 25 amount or 20 number, on row 4
    const char *script;
    const char *shown;
    int beeps;
  } cases[] = {
      {"five digits", 25, "12345", "   123.45", 0},
      {"one cent", 25, "5", "      .05", 0},
      {"leading zero dropped", 25, "050", "      .50", 0},
      {"five hundred", 25, "500", "     5.00", 0},
      {"eighth digit beeps", 25, "99999999", "99,999.99", 1},
      {"separator", 25, "100000", " 1,000.00", 0},
      {"backspace", 25, "12345{BS}", "    12.34", 0},
      {"backspace never empties", 25, "5{BS}{BS}", "      .00", 0},
      {"Y and N keep the digits", 25, "12Y3", "     1.23", 0},
      {"other letters start again", 25, "12A3", "      .03", 0},
      {"number digits", 20, "012", "  12", 0},
      {"fifth number digit beeps", 20, "12345", "1234", 1},
      {"number backspace", 20, "12{BS}", "   1", 0},
      {"number emptied, then beeps", 20, "1{BS}{BS}", "    ", 1},
      {"backspace on the proposed number", 20, "{BS}", "  10", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EmptyRegister s;
    s.placeCursor(4, c.column);
    s.play(c.script);
    EXPECT_EQ(s.text(4, c.column, c.column == 25 ? 9 : 4), c.shown);
    EXPECT_EQ(s.beeps(), c.beeps);
    EXPECT_EQ(s.ctx.reg.checkCount, 0);
  }
}

TEST(FieldEntryTest, ADigitStartsANewValueAndBackspaceContinuesTheShownOne) {
  Scenario s;
  s.startWith([](RegisterData &r) {
    r.checks[0].number.store(" 100");
    r.checks[0].amount.store(" 1,234.56");
    r.checkCount = 1;
  });
  s.placeCursor(4, 25);
  s.play("5");
  EXPECT_EQ(s.text(4, 25, 9), "      .05");
  s.placeCursor(4, 25); // a move clears the buffer; the screen still shows .05
  s.play("{Up}{BS}");   // refused move; Backspace works from the screen
  EXPECT_EQ(s.text(4, 25, 9), "      .00");
  EXPECT_EQ(s.ctx.reg.checks[0].amount.text(), " 1,234.56") << "nothing committed yet";
}

TEST(FieldEntryTest, MarksWalkDownTheColumn) {
  Scenario s;
  s.startWith([](RegisterData &r) { testing::fillRegister(r, 3); });
  s.play("{F4}Y");
  EXPECT_EQ(s.ctx.reg.checks[0].mark.text(), kMark);
  EXPECT_EQ(s.text(4, 18, 1), kMark);
  EXPECT_EQ(s.ctx.reg.markedCheckCount, 1);
  EXPECT_EQ(s.ctx.reg.cursorRow, 5);

  s.play("N"); // never marked: stays code 0 but shows blank
  EXPECT_EQ(s.ctx.reg.checks[1].mark.text(), std::string(1, '\0'));
  EXPECT_EQ(s.text(5, 18, 1), " ");
  EXPECT_EQ(s.ctx.reg.markedCheckCount, 1);

  s.play("Y"); // the last check: marked, then Down beeps at the end
  EXPECT_EQ(s.ctx.reg.markedCheckCount, 2);
  EXPECT_EQ(s.ctx.reg.cursorRow, 6);
  EXPECT_EQ(s.beeps(), 1);

  s.clearTones();
  s.play("{Up}{Up}N"); // taking a mark away
  EXPECT_EQ(s.ctx.reg.checks[0].mark.text(), " ");
  EXPECT_EQ(s.ctx.reg.markedCheckCount, 1);
  s.play("{Down}Y"); // already marked: count unchanged; then the end beeps
  EXPECT_EQ(s.ctx.reg.markedCheckCount, 1);
  EXPECT_EQ(s.beeps(), 1);
}

TEST(FieldEntryTest, MarksAreRefusedWhereNoEntryIs) {
  EmptyRegister s;
  s.play("{F5}Y{F6}N{F4}Y");
  EXPECT_EQ(s.beeps(), 3);
  EXPECT_EQ(s.ctx.reg.atmEntries[0].mark.text(), std::string(1, '\0'));
  EXPECT_EQ(s.ctx.reg.checks[0].mark.text(), std::string(1, '\0'));
  EXPECT_EQ(s.ctx.reg.markedAtmCount + s.ctx.reg.markedCheckCount, 0);
}

TEST(FieldEntryTest, MarkColumnsIgnoreDigitsAndAmountColumnsIgnoreMarks) {
  Scenario s;
  s.startWith([](RegisterData &r) { testing::fillRegister(r, 2, 2); });
  const std::string before = s.screen();
  s.play("{F5}5{BS}");
  EXPECT_EQ(s.text(4, 66, 1), std::string(1, '\0'));
  s.play("{F2}{Up}Y");
  EXPECT_EQ(s.ctx.reg.markedAtmCount, 0);
  EXPECT_EQ(s.beeps(), 0);
}

TEST(FieldEntryTest, VoidedCheckIsNeverCountedTwice) {
  EmptyRegister s;
  s.play("0{Enter}");
  ASSERT_EQ(s.ctx.reg.checkCount, 1);
  EXPECT_EQ(s.ctx.reg.checks[0].amount.text(), "      .00");
  for (int i = 0; i < 3; ++i)
    s.play("{Up}{Down}");
  s.play("{Up}{Enter}{Up}{Left}{Right}");
  EXPECT_EQ(s.ctx.reg.checkCount, 1);
}

TEST(FieldEntryTest, EnterOnEachKindOfField) {
  Scenario s;
  s.startWith([](RegisterData &r) { testing::fillRegister(r, 3, 20, 2); });
  // Number field: to the amount of the same check.
  s.placeCursor(5, 20);
  s.play("{Enter}");
  EXPECT_EQ(s.ctx.reg.cursorColumn, 25);
  EXPECT_EQ(s.ctx.reg.cursorRow, 5);
  // Amount: the next number proposed below (the next check keeps its own).
  s.play("{Enter}");
  EXPECT_EQ(s.ctx.reg.cursorRow, 6);
  EXPECT_EQ(s.text(6, 20, 4), " 103");
  // ATM row 23: commit and beep, the cursor stays.
  s.placeCursor(23, 56);
  s.play("7{Enter}");
  EXPECT_EQ(s.ctx.reg.atmEntries[19].amount.text(), "      .07");
  EXPECT_EQ(s.ctx.reg.cursorRow, 23);
  EXPECT_EQ(s.beeps(), 1);
  // Marks: nothing.
  s.placeCursor(4, 79);
  s.play("{Enter}");
  EXPECT_EQ(s.ctx.reg.cursorRow, 4);
  EXPECT_EQ(s.beeps(), 1);
  // A blank amount outside its list: nothing in the left column, a beep in
  // the right one.
  s.placeCursor(4, 25);
  s.play("{End}{Enter}");
  EXPECT_EQ(s.beeps(), 1);
}

TEST(FieldEntryTest, EnterOnBottomRows) {
  // Row 23 of the left column continues at the top of the right column.
  Scenario s;
  s.startWith([](RegisterData &r) { testing::fillRegister(r, 19); });
  ASSERT_EQ(s.ctx.reg.cursorRow, 23);
  s.play("100{Enter}");
  EXPECT_EQ(s.ctx.reg.checkCount, 20);
  EXPECT_EQ(s.text(4, 39, 4), " 121"); // the 20th check is number 120
  EXPECT_EQ(s.ctx.reg.cursorRow, 4);
  EXPECT_EQ(s.ctx.reg.cursorColumn, 44);

  // With 199 checks, Enter on the last slot commits and beeps.
  Scenario full;
  full.startWith([](RegisterData &r) { testing::fillRegister(r, 199); });
  ASSERT_EQ(full.ctx.reg.cursorRow, 23);
  ASSERT_EQ(full.ctx.reg.cursorColumn, 44);
  full.play("100{Enter}");
  EXPECT_EQ(full.ctx.reg.checkCount, 200);
  EXPECT_EQ(full.beeps(), 1);
  EXPECT_EQ(full.ctx.reg.cursorRow, 23);
}

TEST(FieldEntryTest, NumberTypedThenEscAndNIsCommitted) {
  EmptyRegister s;
  s.play("4200{Esc}");
  EXPECT_NE(s.text(12, 25, 38).find("QUIT"), std::string::npos);
  s.play("n");
  EXPECT_EQ(s.ctx.reg.checkCount, 1);
  EXPECT_EQ(s.ctx.reg.checks[0].amount.text(), "    42.00");
  EXPECT_EQ(s.text(4, 25, 9), "    42.00");
  EXPECT_TRUE(s.cell(4, 25).blink()) << "highlight drawn again";
  EXPECT_FALSE(s.ctx.quit);
}

} // namespace
} // namespace pelkora
