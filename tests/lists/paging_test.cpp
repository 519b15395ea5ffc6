#include "support/scenario.h"

#include <gtest/gtest.h>

namespace pelkora {
namespace {

using testing::fillRegister;
using testing::Scenario;

struct PageCase {
  const char *name;
  int checks;
  const char *script;
  const char *pageDigit;
  int endRow, endColumn;
  int beeps;
};

void runPageCases(const PageCase *begin, const PageCase *end, int startRow = 0,
                  int startColumn = 0) {
  for (const PageCase *c = begin; c != end; ++c) {
    SCOPED_TRACE(c->name);
    Scenario s;
    s.startWith([&](RegisterData &r) { fillRegister(r, c->checks); });
    if (startRow)
      s.placeCursor(startRow, startColumn);
    s.play(c->script);
    EXPECT_EQ(s.text(2, 28, 1), c->pageDigit);
    EXPECT_EQ(s.ctx.reg.cursorRow, c->endRow);
    EXPECT_EQ(s.ctx.reg.cursorColumn, c->endColumn);
    EXPECT_EQ(s.beeps(), c->beeps);
    EXPECT_TRUE(s.cell(2, 28).blink());
  }
}

TEST(PagingTest, PgUpAndPgDnFromTheStartPosition) {
  const PageCase cases[] = {
      {"one page: PgDn beeps", 39, "{PgDn}", "1", 23, 44, 1},
      {"one page: PgUp beeps", 39, "{PgUp}", "1", 23, 44, 1},
      {"40: PgDn wraps to page 1", 40, "{PgDn}", "1", 4, 25, 0},
      {"40: and back to the empty last page", 40, "{PgDn}{Down}{Down}{PgDn}", "2", 4, 25, 0},
      {"120: PgUp from page 4 to 3", 120, "{PgUp}", "3", 4, 25, 0},
      {"200: PgDn from page 5 wraps", 200, "{PgDn}", "1", 23, 44, 0},
      {"200: PgUp walks back", 200, "{PgUp}{PgUp}", "3", 23, 44, 0},
  };
  runPageCases(std::begin(cases), std::end(cases));
}

TEST(PagingTest, WrapsBetweenFirstAndLastPage) {
  Scenario s;
  s.startWith([](RegisterData &r) { fillRegister(r, 120); });
  s.play("{Home}");
  EXPECT_EQ(s.text(2, 28, 1), "1");
  s.play("{PgUp}");
  EXPECT_EQ(s.text(2, 28, 1), "4");
  EXPECT_EQ(s.ctx.reg.checkPageStart, 120);
  s.play("{PgDn}");
  EXPECT_EQ(s.text(2, 28, 1), "1");
  EXPECT_EQ(s.text(4, 20, 4), " 101");
  EXPECT_EQ(s.text(23, 44, 9), "    40.00");
}

TEST(PagingTest, PageTwoOfFortyOpensWithItsNumber) {
  Scenario s;
  s.startWith([](RegisterData &r) { fillRegister(r, 40); });
  s.play("{PgDn}"); // to page 1, cursor stays on row 4 of the left amounts
  s.play("{PgDn}");
  EXPECT_EQ(s.text(2, 28, 1), "2");
  EXPECT_EQ(s.text(4, 20, 4), "141 ");
  EXPECT_EQ(s.ctx.reg.checks[40].number.text(), "141 ");
  EXPECT_TRUE(s.cell(4, 25).blink());
}

TEST(PagingTest, EndFromEachColumn) {
  struct Case {
    const char *name;
    int checks;
    int row, column;
    int endRow, endColumn;
    const char *numberAt; // proposed number expected at (endRow, endColumn - 5)
  } cases[] = {
      {"25, left amount", 25, 4, 25, 9, 44, " 126"},
      {"25, right amount", 25, 5, 44, 9, 44, " 126"},
      {"25, left mark", 25, 4, 18, 8, 37, nullptr},
      {"25, left number", 25, 4, 20, 8, 39, nullptr},
      {"20, proposed number at the top right", 20, 4, 39, 4, 44, " 121"},
      {"200, right amount", 200, 5, 44, 23, 44, nullptr},
      {"0, carried-over number kept", 0, 4, 25, 4, 25, " 101"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s;
    s.startWith([&](RegisterData &r) { fillRegister(r, c.checks); });
    s.placeCursor(c.row, c.column);
    s.play("{End}");
    EXPECT_EQ(s.ctx.reg.cursorRow, c.endRow);
    EXPECT_EQ(s.ctx.reg.cursorColumn, c.endColumn);
    if (c.numberAt) {
      EXPECT_EQ(s.text(c.endRow, c.endColumn - 5, 4), c.numberAt);
    }
    EXPECT_EQ(s.beeps(), 0);
  }
}

TEST(PagingTest, HomeFromEachColumnLandsOnPageOne) {
  struct Case {
    int column, endColumn;
  } cases[] = {{18, 18}, {20, 20}, {25, 25}, {37, 18}, {39, 20}, {44, 25}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.column);
    Scenario s;
    s.startWith([](RegisterData &r) { fillRegister(r, 65); });
    s.placeCursor(5, c.column);
    s.play("{Home}");
    EXPECT_EQ(s.text(2, 28, 1), "1");
    EXPECT_EQ(s.ctx.reg.cursorRow, 4);
    EXPECT_EQ(s.ctx.reg.cursorColumn, c.endColumn);
  }
}

// On an empty list Home lands on the first empty slot itself: the number
// the next check gets stands beside it, as before the page was drawn again,
// and is the number that check is saved with.
TEST(PagingTest, HomeOnAnEmptyListShowsTheNumberTheNextCheckGets) {
  const struct {
    const char *checksFile; // none: a first run
    const char *keys;
    const char *number;
  } cases[] = {
      {nullptr, "{Home}", " 100"},
      {nullptr, "{Left}{Home}{Right}", " 100"},
      {"\"1234\"\r\n\"\"\r\n", "{Home}", "1234"},
      {"\"1234\"\r\n\"\"\r\n", "{F4}{Home}{F1}{Home}", "1234"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.keys);
    Scenario s;
    if (c.checksFile)
      s.dir.write("Checks.dta", c.checksFile);
    s.start();
    s.play(c.keys);
    EXPECT_EQ(s.text(4, 20, 4), c.number) << s.screen();
    EXPECT_EQ(s.ctx.reg.cursorRow, 4);
    EXPECT_EQ(s.ctx.reg.cursorColumn, 25);
    s.play("2{Down}{Esc}Y");
    ASSERT_TRUE(s.ctx.quit);
    const std::string next = std::to_string(std::stoi(c.number) + 1);
    EXPECT_EQ(s.dir.read("Checks.dta"), "\"" + std::string(4 - next.size(), ' ') + next +
                                            "\"\r\n\"      .00\"\r\n\"" + c.number +
                                            "\",\"      .02\"\r\n");
  }
}

TEST(PagingTest, WhichPagingKeysCommitANumberBeingTyped) {
  struct Case {
    const char *name;
    int column;
    const char *key;
    bool committed;
  } cases[] = {
      {"Home, left number", 20, "{Home}", false}, {"Home, right number", 39, "{Home}", true},
      {"PgDn, left number", 20, "{PgDn}", false}, {"PgUp, right number", 39, "{PgUp}", false},
      {"PgDn, left amount", 25, "{PgDn}", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s;
    s.startWith([](RegisterData &r) { fillRegister(r, 65); });
    s.placeCursor(5, c.column);
    s.play(std::string("9") + c.key);
    const int slot = 40 + (c.column >= 37 ? 20 : 0) + 1;
    const std::string stored = c.column == 25 ? s.ctx.reg.checks[slot].amount.text()
                                              : s.ctx.reg.checks[slot].number.text();
    EXPECT_EQ(stored == (c.column == 25 ? "      .09" : "   9"), c.committed) << stored;
  }
}

TEST(PagingTest, HomeAndEndInTheEntryLists) {
  struct Case {
    const char *name;
    int atm;
    int row, column;
    const char *key;
    int endRow;
    int beeps;
  } cases[] = {
      {"End in the amounts", 3, 4, 56, "{End}", 7, 0},
      {"End in the marks", 3, 4, 66, "{End}", 6, 0},
      {"End in the marks of an empty list", 0, 4, 66, "{End}", 4, 0},
      {"Home in the amounts", 3, 6, 56, "{Home}", 4, 0},
      {"End on the blank first empty slot beeps", 3, 7, 56, "{End}", 7, 1},
      {"full list End", 20, 5, 56, "{End}", 23, 0},
      {"PgDn beeps", 3, 5, 56, "{PgDn}", 5, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s;
    s.startWith([&](RegisterData &r) { fillRegister(r, 0, c.atm); });
    s.placeCursor(c.row, c.column);
    s.play(c.key);
    EXPECT_EQ(s.ctx.reg.cursorRow, c.endRow);
    EXPECT_EQ(s.beeps(), c.beeps);
    EXPECT_TRUE(s.cell(c.endRow, c.column).blink());
    if (c.endRow != c.row) {
      EXPECT_FALSE(s.cell(c.row, c.column).blink()) << "the old highlight is taken off";
    }
  }
}

TEST(PagingTest, EnterOnTheLastSlotOfAPageOpensTheNext) {
  Scenario s;
  s.startWith([](RegisterData &r) { fillRegister(r, 79); });
  ASSERT_EQ(s.ctx.reg.cursorRow, 23);
  ASSERT_EQ(s.ctx.reg.cursorColumn, 44);
  s.play("1000{Enter}");
  EXPECT_EQ(s.ctx.reg.checkCount, 80);
  EXPECT_EQ(s.text(2, 28, 1), "3");
  EXPECT_EQ(s.text(4, 20, 4), "181 ");
  EXPECT_EQ(s.ctx.reg.cursorRow, 4);
  EXPECT_EQ(s.ctx.reg.cursorColumn, 25);
  EXPECT_TRUE(s.cell(4, 25).blink());
  // The new page holds nothing else.
  EXPECT_EQ(s.text(5, 20, 4), "    ");
  EXPECT_EQ(s.text(4, 39, 4), "    ");
}

TEST(PagingTest, FullListPagesStayInside) {
  Scenario s;
  s.startWith([](RegisterData &r) { fillRegister(r, 200); });
  s.play("{Home}{End}");
  EXPECT_EQ(s.text(2, 28, 1), "5");
  EXPECT_EQ(s.ctx.reg.cursorRow, 23);
  EXPECT_EQ(s.ctx.reg.cursorColumn, 25 + 19);
  EXPECT_EQ(s.ctx.reg.checkCount, 200);
}

} // namespace
} // namespace pelkora
