// The bank's closing balance without a statement file (--closing, or typed
// on the summary with B) and the list of what explains a difference (E),
// through the main key loop: the summary's new rows, the list's causes on a
// month made to have each, and the screens as they were without either.

#include "commands/bank_balance.h"
#include "register/amount.h"
#include "register/month.h"
#include "storage/data_files.h"
#include "storage/history.h"
#include "support/register_fixtures.h"
#include "support/scenario.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace pelkora {
namespace {

using testing::Scenario;

using testing::addCheck;
using testing::addEntry;
using testing::fillMonth;
using testing::monthLines;

void loadStatement(Scenario &s, std::vector<StatementLine> lines, std::int64_t closing) {
  LoadedStatement st;
  st.file = "november.csv";
  st.statement.lines = std::move(lines);
  st.statement.closingBalance = closing;
  s.ctx.statement = std::move(st);
}

// A row of the inside of the summary's frame (columns 21 to 66), from texts
// placed at their screen columns.
std::string inside(std::vector<std::pair<int, std::string>> pieces) {
  std::string row(46, ' ');
  for (const auto &[column, text] : pieces)
    row.replace(static_cast<std::size_t>(column - 21), text.size(), text);
  return row;
}
// What to look at, from column 22, its amount ending in column 63 as the
// summary's amounts do; why, from column 24.
std::string placeRow(const std::string &words, const std::string &amount) {
  return inside({{22, words}, {64 - static_cast<int>(amount.size()), amount}});
}
std::string whyRow(const std::string &words) {
  return inside({{24, words}});
}

std::string insideRow(const Scenario &s, int row) {
  return s.text(row, 21, 46);
}

// The list's rows, 9 to 21.
std::vector<std::string> listRows(const Scenario &s) {
  std::vector<std::string> rows;
  for (int row = 9; row <= 21; ++row)
    rows.push_back(insideRow(s, row));
  return rows;
}

struct CauseCase {
  const char *name;
  // The month, the bank's closing balance and what else there is: a
  // statement file's lines, a history.
  std::int64_t closing;
  std::function<void(std::vector<StatementLine> &)> file = nullptr;
  std::string history = {};
  // The first cause's rows, at the top of the list.
  std::vector<std::string> rows;
  // The same month with a balance, or a file, where the cause is absent.
  std::int64_t absentClosing;
  std::function<void(std::vector<StatementLine> &)> absentFile = nullptr;
};

const std::string kRecordOf1010 = "Reconciled 2026-10-31 20:15\r\n"
                                  "  Previous balance                900.00\r\n"
                                  "  Statement balance             1,010.00\r\n"
                                  "  Nothing was ticked\r\n\r\n";
const std::string kRecordOf1000 = "Reconciled 2026-10-31 20:15\r\n"
                                  "  Statement balance             1,000.00\r\n\r\n";

const CauseCase kCauseCases[] = {
    {"a tick missed",
     123690,
     nullptr,
     {},
     {placeRow("Check 103, page 1 left, row 3", "33.10"),
      whyRow("not ticked: is it on the statement?")},
     // The bank has 33.10 more: ticking the check would not help.
     130310},
    {"a tick too many",
     131500,
     nullptr,
     {},
     {placeRow("Check 101, page 1 left, row 1", "45.00"),
      whyRow("ticked: is it on the statement?")},
     122500},
    {"two ticks missed",
     119690,
     nullptr,
     {},
     {placeRow("Check 103, page 1 left, row 3", "33.10"),
      placeRow("ATM withdrawal, row 2", "40.00"),
      whyRow("neither ticked: together the difference")},
     134310},
    {"two digits swapped",
     124300,
     nullptr,
     {},
     {placeRow("Check 102, page 1 left, row 2", "125.00"), whyRow("digits swapped: is it 152.00?")},
     124310},
    {"ten times too large",
     131050,
     nullptr,
     {},
     {placeRow("Check 101, page 1 left, row 1", "45.00"),
      whyRow("10 times too large: is it 4.50?")},
     131060},
    {"a deposit typed as a withdrawal",
     139000,
     nullptr,
     {},
     {placeRow("ATM withdrawal, row 1", "60.00"), whyRow("a deposit typed as an ATM withdrawal?")},
     139100},
    {"a line differs from its check",
     124300,
     [](std::vector<StatementLine> &l) { l[1].cents = -15200; },
     {},
     {placeRow("Check 102, page 1 left, row 2", "125.00"), whyRow("the statement says 152.00")},
     // The bank's line is 125.00 as typed: no swap is guessed either.
     124300,
     [](std::vector<StatementLine> &) {}},
    {"a line the register lacks",
     125000,
     [](std::vector<StatementLine> &l) {
       l.push_back({"2026-11-20", "ATM MAIN ST", -2000, "", LineType::Atm});
     },
     {},
     {placeRow("2026-11-20 ATM MAIN ST", "-20.00"), whyRow("not in the register: F12 adds it")},
     125000,
     [](std::vector<StatementLine> &) {}},
    {"a charge the Other panel lacks",
     126150,
     [](std::vector<StatementLine> &l) {
       l.push_back({"2026-11-30", "SERVICE CHARGE", -850, "", LineType::ServiceCharge});
     },
     {},
     {placeRow("Service charge (F7)", "0.00"), whyRow("the file's charges come to 8.50")},
     126150,
     [](std::vector<StatementLine> &) {}},
    {"the previous balance",
     128000,
     nullptr,
     kRecordOf1010,
     {placeRow("Previous balance (F7)", "1,000.00"), whyRow("the last save left 1,010.00")},
     128000,
     nullptr},
};

// F9, then E: the list over the summary.
void openCauses(Scenario &s, std::int64_t closing,
                const std::function<void(std::vector<StatementLine> &)> &file,
                const std::string &history) {
  s.startWith(fillMonth);
  if (file) {
    std::vector<StatementLine> lines = monthLines();
    file(lines);
    loadStatement(s, lines, closing);
  } else {
    s.ctx.closingOption = closing;
  }
  if (!history.empty())
    std::ofstream(s.dir.path() / kHistoryFile, std::ios::binary) << history;
  s.play("{F9}e");
}

TEST(DifferenceCauses, EachCauseListedFirstOnAMonthMadeToHaveItAndNotWhereItIsAbsent) {
  for (const CauseCase &c : kCauseCases) {
    SCOPED_TRACE(c.name);
    Scenario s;
    openCauses(s, c.closing, c.file, c.history);
    EXPECT_EQ(s.text(5, 36, 19), "D I F F E R E N C E") << s.screen();
    EXPECT_EQ(insideRow(s, 8), inside({{24, "Most likely first"}})) << s.screen();
    const std::vector<std::string> rows = listRows(s);
    for (std::size_t i = 0; i < c.rows.size(); ++i)
      EXPECT_EQ(rows[i], c.rows[i]) << s.screen();
    EXPECT_EQ(s.beeps(), 0);

    Scenario absent;
    openCauses(absent, c.absentClosing, c.absentFile,
               c.history.empty() ? std::string() : kRecordOf1000);
    ASSERT_EQ(absent.text(5, 36, 19), "D I F F E R E N C E") << absent.screen();
    for (const std::string &row : listRows(absent))
      EXPECT_NE(row, c.rows.front()) << absent.screen();
  }
}

// The list changes nothing; Esc puts the summary back as it was.
TEST(DifferenceCauses, EscShowsTheSummaryAgainAndNothingChanged) {
  Scenario s;
  s.startWith(fillMonth);
  s.ctx.closingOption = 123690;
  s.play("{F9}");
  const std::string summary = s.screen();
  const RegisterData before = s.ctx.reg;
  s.play("e");
  ASSERT_NE(s.screen(), summary);
  s.play("x{F1}{Ins}");
  EXPECT_EQ(s.beeps(), 3);
  s.play("{Esc}");
  EXPECT_EQ(s.screen(), summary);
  EXPECT_EQ(s.ctx.reg.activeFunctionKey, before.activeFunctionKey);
  EXPECT_EQ(s.ctx.reg.checks, before.checks);
  EXPECT_EQ(s.ctx.reg.atmEntries, before.atmEntries);
  EXPECT_EQ(s.ctx.reg.deposits, before.deposits);
  // The summary is still open: Esc closes it, as always.
  s.play("{Esc}");
  EXPECT_EQ(s.screen().find("S U M M A R Y"), std::string::npos) << s.screen();
}

// Sixty checks of 10.00 not ticked: the list of pairs of them turns its
// pages, names each check in two pairs at most, counts the pairs it leaves
// out, says where it stops, and beeps past its ends.
TEST(DifferenceCauses, AListOfManyCausesTurnsItsPages) {
  Scenario s;
  s.startWith([](RegisterData &reg) {
    for (int number = 101; number <= 160; ++number)
      addCheck(reg, " " + std::to_string(number), 1000, false);
  });
  s.ctx.closingOption = -2000;
  s.play("{F9}e");
  // Three rows a pair: four pairs a page, 101 with 102 and 103, then 102
  // with 103, then 104 with the next.
  EXPECT_EQ(insideRow(s, 9), placeRow("Check 101, page 1 left, row 1", "10.00"));
  EXPECT_EQ(insideRow(s, 10), placeRow("Check 102, page 1 left, row 2", "10.00"));
  EXPECT_EQ(insideRow(s, 12), placeRow("Check 101, page 1 left, row 1", "10.00"));
  EXPECT_EQ(insideRow(s, 13), placeRow("Check 103, page 1 left, row 3", "10.00"));
  EXPECT_EQ(insideRow(s, 15), placeRow("Check 102, page 1 left, row 2", "10.00"));
  EXPECT_EQ(insideRow(s, 16), placeRow("Check 103, page 1 left, row 3", "10.00"));
  EXPECT_EQ(insideRow(s, 18), placeRow("Check 104, page 1 left, row 4", "10.00"));
  EXPECT_EQ(insideRow(s, 19), placeRow("Check 105, page 1 left, row 5", "10.00"));
  EXPECT_EQ(s.text(8, 60, 4), "PgDn");
  s.play("{PgUp}");
  EXPECT_EQ(s.beeps(), 1);
  s.play("{PgDn}");
  EXPECT_EQ(insideRow(s, 9), placeRow("Check 104, page 1 left, row 4", "10.00"));
  EXPECT_EQ(insideRow(s, 10), placeRow("Check 106, page 1 left, row 6", "10.00"));
  s.play("{Down}");
  EXPECT_EQ(insideRow(s, 9), placeRow("Check 105, page 1 left, row 5", "10.00"));
  s.play("{Up}{PgUp}");
  EXPECT_EQ(insideRow(s, 10), placeRow("Check 102, page 1 left, row 2", "10.00"));
  // Forty pairs are shown, the 1,730 others counted under the last, then
  // the word that less likely ones are left out.
  s.play("{PgDn}{PgDn}{PgDn}{PgDn}{PgDn}{PgDn}{PgDn}{PgDn}{PgDn}");
  EXPECT_EQ(insideRow(s, 21), inside({{24, "and 1730 more such pairs"}})) << s.screen();
  s.play("{PgDn}");
  EXPECT_EQ(s.text(8, 60, 4), "PgUp");
  EXPECT_NE(s.screen().find("Less likely ones are left out"), std::string::npos) << s.screen();
  const int beeps = s.beeps();
  s.play("{PgDn}{Down}");
  EXPECT_EQ(s.beeps(), beeps + 2);
}

TEST(DifferenceCauses, NothingFoundSaysWhatIsLeftToDo) {
  Scenario s;
  s.startWith(fillMonth);
  s.ctx.closingOption = 127001;
  s.play("{F9}e");
  EXPECT_EQ(insideRow(s, 8), inside({}));
  EXPECT_EQ(insideRow(s, 9), whyRow("Nothing in the register explains it:"));
  EXPECT_EQ(insideRow(s, 10), whyRow("compare the lists with the statement"));
}

// Without a closing balance the summary is as it always was: no keys on
// its top row, no rows of the bank's, and E is a letter that does nothing.
// With one balanced, E beeps.
TEST(DifferenceCauses, ESummaryKeysOnlyWithAClosingBalance) {
  Scenario s;
  s.startWith(fillMonth);
  s.play("{F9}");
  EXPECT_EQ(insideRow(s, 4), inside({}));
  EXPECT_EQ(insideRow(s, 19), inside({}));
  EXPECT_EQ(insideRow(s, 22), inside({}));
  const std::string summary = s.screen();
  s.play("e");
  EXPECT_EQ(s.screen(), summary);
  EXPECT_EQ(s.beeps(), 0);

  Scenario balanced;
  balanced.startWith(fillMonth);
  balanced.ctx.closingOption = 127000;
  balanced.play("{F9}");
  EXPECT_EQ(insideRow(balanced, 4), inside({{24, "B types the bank's balance"}}));
  EXPECT_EQ(insideRow(balanced, 22), inside({{24, "Balanced with the bank . . ."}, {61, ".00"}}));
  const std::string shown = balanced.screen();
  balanced.play("e");
  EXPECT_EQ(balanced.screen(), shown);
  EXPECT_EQ(balanced.beeps(), 1);

  Scenario differs;
  differs.startWith(fillMonth);
  differs.ctx.closingOption = 127100;
  differs.play("{F9}");
  EXPECT_EQ(insideRow(differs, 4), inside({{24, "B types the bank's balance   E explains it"}}));
  EXPECT_EQ(insideRow(differs, 19),
            inside({{24, "Bank's closing balance . . ."}, {56, "1,271.00"}}));
  EXPECT_EQ(insideRow(differs, 22), inside({{24, "Difference from the bank . ."}, {60, "1.00"}}));
}

struct TypedCase {
  const char *name;
  std::optional<std::int64_t> given; // --closing
  const char *keys;                  // after {F9}
  std::string stored;                // in the register
  std::optional<std::int64_t> inForce;
  int beeps;
};

// B: typed as an amount field is, stored by Enter or Esc.
TEST(DifferenceCauses, BTypesTheBanksClosingBalance) {
  const TypedCase cases[] = {
      {"digits, the last two the cents", {}, "b12345{Enter}", "   123.45", 12345, 0},
      {"Esc stores as leaving a field does", {}, "b5{Esc}", "      .05", 5, 0},
      {"a leading zero goes at the third digit", {}, "b050{Enter}", "      .50", 50, 0},
      {"nine digits at most, as --closing takes",
       {},
       "b1234567890{Enter}",
       "1,234,567.89",
       123456789,
       1},
      {"Backspace takes the last back", {}, "b129{BS}{BS}3{Enter}", "      .13", 13, 0},
      {"a minus sign below zero", {}, "b-2500{Enter}", "<    25.00>", -2500, 0},
      {"the minus sign again takes it away", {}, "b-25-{Enter}", "      .25", 25, 0},
      {"other keys beep", {}, "bx{Up}{F1}7{Enter}", "      .07", 7, 3},
      {"nothing typed changes nothing", 99900, "b{Enter}", "", 99900, 0},
      {"typed over --closing", 99900, "b1{Enter}", "      .01", 1, 0},
      // Backspace works on the balance shown; all of it taken back, the
      // typed balance is none and --closing is in force again.
      {"Backspace on the balance in force", 99900, "b{BS}{Enter}", "    99.90", 9990, 0},
      {"the minus sign on the balance in force", 99900, "b-{Enter}", "<   999.00>", -99900, 0},
      {"Backspace on the widest balance in force", 999999999, "b{BS}{Enter}", "999,999.99",
       99999999, 0},
      {"the minus sign on the widest", 999999999, "b-{Enter}", "<9,999,999.99>", -999999999, 0},
      {"all taken back", 99900, "b1{BS}{BS}{Enter}", "", 99900, 1},
      {"Backspace on nothing beeps", {}, "b{BS}{Enter}", "", std::nullopt, 1},
  };
  for (const TypedCase &c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s;
    s.startWith(fillMonth);
    s.ctx.closingOption = c.given;
    s.play("{F9}");
    s.play(c.keys);
    EXPECT_EQ(s.ctx.reg.closingBalance, c.stored);
    EXPECT_EQ(bankClosingBalance(s.ctx), c.inForce);
    EXPECT_EQ(s.beeps(), c.beeps);
    // The summary is shown again, with the balance in force.
    EXPECT_EQ(s.text(5, 39, 13), "S U M M A R Y") << s.screen();
    if (c.inForce) {
      EXPECT_EQ(s.text(19, 24, 22), "Bank's closing balance") << s.screen();
    } else {
      EXPECT_EQ(insideRow(s, 19), inside({})) << s.screen();
    }
  }
}

// While typing, the row shows the field in the highlight of a field being
// typed, and the top row says what the keys do.
TEST(DifferenceCauses, TheBalanceIsTypedInItsRow) {
  Scenario s;
  s.startWith(fillMonth);
  s.play("{F9}b");
  EXPECT_EQ(insideRow(s, 4), inside({{24, "Type it, - for below zero; Enter stores it"}}));
  EXPECT_EQ(insideRow(s, 19), inside({{24, "Bank's closing balance . . ."}, {55, "      .  "}}));
  s.play("-123");
  EXPECT_EQ(insideRow(s, 19), inside({{24, "Bank's closing balance . . ."}, {54, "<     1.23>"}}));
  // As a field being typed: blinking text on the cursor colour.
  for (const int column : {54, 60, 64}) {
    const Cell &field = s.cell(19, column);
    EXPECT_TRUE(field.blink()) << column;
    EXPECT_EQ(field.background(), s.ctx.reg.colours.cursor) << column;
    EXPECT_EQ(field.foreground(), s.ctx.reg.colours.foreground) << column;
  }
  // The widest balance takes the leader's end, as the summary shows it, and
  // stays inside the frame.
  s.play("{BS}{BS}{BS}999999999");
  EXPECT_EQ(insideRow(s, 19), inside({{24, "Bank's closing balance . ."}, {51, "<9,999,999.99>"}}));
  EXPECT_TRUE(s.cell(19, 51).blink());
  EXPECT_FALSE(s.cell(19, 50).blink());
}

// A typed balance takes the place of the file's; taken back, the file's is
// there again.
TEST(DifferenceCauses, ATypedBalanceTakesThePlaceOfTheFilesOwn) {
  Scenario s;
  s.startWith(fillMonth);
  loadStatement(s, monthLines(), 127000);
  s.play("{F9}");
  EXPECT_EQ(insideRow(s, 22), inside({{24, "Balanced with the bank . . ."}, {61, ".00"}}));
  s.play("b127100{Enter}");
  EXPECT_EQ(insideRow(s, 22), inside({{24, "Difference from the bank . ."}, {60, "1.00"}}));
  // The statement's panel says whose balance it compares with.
  Scenario panel;
  panel.startWith(fillMonth);
  loadStatement(panel, monthLines(), 127000);
  panel.play("{F9}b127100{Enter}{Scan:134}");
  std::string pages = panel.screen();
  panel.play("{PgDn}");
  pages += panel.screen();
  EXPECT_NE(pages.find("Bank's closing balance . . .    1,271.00"), std::string::npos) << pages;
  EXPECT_NE(pages.find("(typed on the summary)"), std::string::npos) << pages;

  s.play("b{BS}{BS}{BS}{BS}{BS}{BS}{Enter}");
  EXPECT_EQ(s.ctx.reg.closingBalance, "");
  EXPECT_EQ(insideRow(s, 22), inside({{24, "Balanced with the bank . . ."}, {61, ".00"}}));
}

// --closing alone: the quit box says the difference and the history records
// the bank's balance, without a file's name.
TEST(DifferenceCauses, AClosingBalanceWithoutAFileAtQuit) {
  Scenario s;
  s.startWith(fillMonth);
  s.ctx.closingOption = 126100;
  s.play("{Esc}");
  EXPECT_NE(s.screen().find("The bank shows 9.00 less"), std::string::npos) << s.screen();
  s.play("y");
  ASSERT_TRUE(s.ctx.quit);
  const std::string history = s.dir.read(kHistoryFile);
  EXPECT_NE(history.find("  Statement balance             1,270.00\r\n"
                         "  Bank's closing balance        1,261.00\r\n"
                         "  Difference                       -9.00\r\n"),
            std::string::npos)
      << history;
  EXPECT_EQ(history.find("Statement file"), std::string::npos) << history;
}

} // namespace
} // namespace pelkora
