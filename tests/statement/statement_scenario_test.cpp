// Whole runs with a statement loaded, through the real key loop: what start
// ticks, the panel, the lines it adds, the summary's difference, the quit
// and the files it saves.

#include "core/field_map.h"
#include "register/amount.h"
#include "screen/keys.h"
#include "statement/load.h"
#include "support/scenario.h"

#include <gtest/gtest.h>

#include <fstream>

namespace pelkora::testing {
namespace {

const std::filesystem::path kFixtures = std::filesystem::path(PELKORA_SOURCE_DIR) / "tests" /
                                        "statement" / "fixtures";

// The November register beside the fixtures: checks 101 to 105 (102 and 104
// outstanding), an ATM withdrawal of 100.00, the pay of 1,850.00, and a
// previous balance of 2,000.00.
void copyRegister(Scenario &s) {
  for (const auto &entry : std::filesystem::directory_iterator(kFixtures / "register"))
    std::filesystem::copy_file(entry.path(), s.dir.path() / entry.path().filename());
}

void loadInto(Scenario &s, const std::string &file, StatementOptions options = {}) {
  LoadedStatement st;
  st.file = file;
  const auto error = loadStatement(kFixtures / file, options, st.statement);
  ASSERT_FALSE(error) << *error;
  s.ctx.statement = std::move(st);
}

// Start-up (the title's key first) and the keys after it, the panel's
// included.
void startAndPlay(Scenario &s, std::string_view script) {
  s.type(" ");
  s.keys(script);
  s.start();
  s.run();
}

std::vector<bool> marks(const RegisterData &reg, ListId list) {
  std::vector<bool> out;
  for (int i = 0; i < listCount(reg, list); ++i)
    out.push_back(isMarked(list == ListId::Checks ? reg.checks[static_cast<std::size_t>(i)].mark
                                                  : entryList(reg, list)[static_cast<std::size_t>(i)].mark));
  return out;
}

struct MonthCase {
  const char *file;
  std::string serviceCharge; // what F7 shows for the service charge
  int unmatched;             // lines of the panel's list the register lacks
};

// Every form of the month ticks the same entries; where the file says which
// lines are charges they make the service charge, elsewhere they are lines
// the register lacks.
TEST(StatementScenario, StartTicksWhatEveryFormOfTheMonthHolds) {
  const MonthCase cases[] = {
      {"ofx1/november.ofx", "8.50", 1},         {"ofx2/november.ofx", "8.50", 1},
      {"qfx/november.qfx", "8.50", 1},          {"running-balance/november.csv", "8.50", 1},
      {"debit-credit/november.csv", "", 3},     {"decimal-comma/november.csv", "", 3},
      {"no-check-numbers/november.tsv", "", 3},
  };
  for (const MonthCase &c : cases) {
    SCOPED_TRACE(c.file);
    Scenario s;
    copyRegister(s);
    loadInto(s, c.file);
    startAndPlay(s, "{Esc}{F7}");
    const RegisterData &reg = s.ctx.reg;
    EXPECT_EQ(marks(reg, ListId::Checks), (std::vector<bool>{true, false, true, false, true}));
    EXPECT_EQ(marks(reg, ListId::Atm), std::vector<bool>{true});
    EXPECT_EQ(marks(reg, ListId::Deposits), std::vector<bool>{true});
    EXPECT_EQ(reg.markedCheckCount, 3);
    // The Other panel's service charge field.
    std::string shown = s.text(kFirstChargeRow, col::Charge, 9);
    shown.erase(0, std::min(shown.size(), shown.find_first_not_of(' ')));
    EXPECT_EQ(shown, c.serviceCharge) << s.screen();
    EXPECT_EQ(countOutcome(s.ctx.statement->result, Outcome::Unmatched), c.unmatched);
  }
}

// The month of the routine: the panel shows the one ATM withdrawal the
// register lacks, Y adds it ticked, the summary shows the bank balanced,
// the quit saves and records the statement.
TEST(StatementScenario, AWholeMonthFromTheOfxFile) {
  Scenario s;
  copyRegister(s);
  loadInto(s, "ofx1/november.ofx");
  s.type(" ");
  // The panel, waiting for its first key.
  EXPECT_THROW(s.start(), ScriptEnded);
  EXPECT_EQ(s.text(5, 37, 17), "S T A T E M E N T");
  EXPECT_EQ(s.text(6, 24, 24), "Ticked from november.ofx");
  EXPECT_EQ(s.text(7, 35, 18), "3 checks  . . . . ");
  EXPECT_EQ(s.text(10, 35, 29), "2 charges  . . . .       8.50");
  EXPECT_EQ(s.text(12, 24, 19), "Not in the register");
  EXPECT_EQ(s.text(13, 22, 39), "2026-11-09 ATM STATION RD        -60.00");

  Scenario run;
  copyRegister(run);
  loadInto(run, "ofx1/november.ofx");
  startAndPlay(run, "y{Esc}{F9}");
  const RegisterData &reg = run.ctx.reg;
  ASSERT_EQ(reg.atmCount, 2);
  EXPECT_EQ(reg.atmEntries[1].amount.view(), formatCents(6000));
  EXPECT_EQ(marks(reg, ListId::Atm), (std::vector<bool>{true, true}));
  EXPECT_EQ(reg.markedAtmCount, 2);
  // The main screen shows the added withdrawal, ticked, under the summary.
  EXPECT_EQ(run.text(19, 24, 40), "Bank's closing balance . . .    2,176.50");
  EXPECT_EQ(run.text(21, 24, 40), "Statement balance  . . . . .    2,176.50");
  EXPECT_EQ(run.text(22, 24, 40), "Balanced with the bank . . .         .00");
  // Rows the summary had before stay where they were.
  EXPECT_EQ(run.text(18, 24, 16), "Previous balance");
  EXPECT_EQ(run.text(20, 24, 17), "Checkbook balance");

  run.play("{Esc}{Esc}Y");
  ASSERT_TRUE(run.ctx.quit);
  EXPECT_EQ(run.dir.read("Checks.dta"),
            "\" 106\"\r\n\" 2,176.50\"\r\n\" 102\",\"    75.00\"\r\n\" 104\",\"    30.00\"\r\n");
  EXPECT_EQ(run.dir.read("Atm.dta"), "");
  EXPECT_EQ(run.dir.read("Dep.dta"), "");
  const std::string history = run.dir.read("Reconciled.txt");
  EXPECT_NE(history.find("  Service charge                    8.50\r\n"), std::string::npos)
      << history;
  EXPECT_NE(history.find("  Statement file          ofx1/november.ofx\r\n"
                         "  Bank's closing balance        2,176.50\r\n"
                         "  Difference                        0.00\r\n"),
            std::string::npos)
      << history;
  EXPECT_NE(history.find("  ATM withdrawal                   60.00\r\n"), std::string::npos);
}

} // namespace
} // namespace pelkora::testing
