// Whole runs with a statement loaded, through the real key loop: what start
// ticks, the panel, the lines it adds, the summary's difference, the quit
// and the files it saves.

#include "core/field_map.h"
#include "core/reconciled_before.h"
#include "core/screen_layout.h"
#include "lists/numbering.h"
#include "register/amount.h"
#include "register/check_number.h"
#include "screen/keys.h"
#include "session/session_file.h"
#include "shell/session_hooks.h"
#include "shell/undo.h"
#include "statement/load.h"
#include "storage/checksum.h"
#include "storage/data_files.h"
#include "storage/reconciled_lines.h"
#include "support/scenario.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

namespace pelkora::testing {
namespace {

const std::filesystem::path kFixtures =
    std::filesystem::path(PELKORA_SOURCE_DIR) / "tests" / "statement" / "fixtures";

// The November register beside the fixtures: checks 101 to 105 (102 and 104
// outstanding), an ATM withdrawal of 100.00, the pay of 1,850.00, and a
// previous balance of 2,000.00.
void copyRegister(Scenario &s) {
  for (const auto &entry : std::filesystem::directory_iterator(kFixtures / "register"))
    std::filesystem::copy_file(entry.path(), s.dir.path() / entry.path().filename());
}

// The statement as the command line loads it, its checksum included.
void loadFrom(Scenario &s, const std::filesystem::path &path, const std::string &file,
              StatementOptions options = {}) {
  LoadedStatement st;
  st.file = file;
  std::string bytes;
  const auto error = loadStatement(path, options, st.statement, &bytes);
  ASSERT_FALSE(error) << *error;
  st.checksum = checksum(bytes);
  s.ctx.statement = std::move(st);
}

void loadInto(Scenario &s, const std::string &file, StatementOptions options = {}) {
  loadFrom(s, kFixtures / file, file, std::move(options));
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
    out.push_back(isMarked(list == ListId::Checks
                               ? reg.checks[static_cast<std::size_t>(i)].mark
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

// What the statement ticks and charges at the start is unsaved work like
// what is typed, kept before the panel shows it: a run killed while the
// panel waits for its first key leaves it for the next start, which offers
// it back.
TEST(StatementScenario, WhatTheStatementSetsIsKeptBeforeThePanelShows) {
  Scenario s;
  copyRegister(s);
  loadInto(s, "ofx1/november.ofx");
  s.type(" ");
  EXPECT_THROW(s.start(), ScriptEnded);
  ASSERT_EQ(s.text(5, 37, 17), "S T A T E M E N T");
  ASSERT_TRUE(s.dir.exists(kSessionFile)) << "nothing kept while the panel waits";
  Scenario next;
  next.dir.copyFrom(s.dir);
  next.keys(" y");
  next.start();
  EXPECT_EQ(marks(next.ctx.reg, ListId::Checks),
            (std::vector<bool>{true, false, true, false, true}));
  EXPECT_EQ(marks(next.ctx.reg, ListId::Atm), std::vector<bool>{true});
  EXPECT_EQ(marks(next.ctx.reg, ListId::Deposits), std::vector<bool>{true});
  EXPECT_EQ(next.ctx.reg.serviceCharge, "     8.50");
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
  EXPECT_EQ(s.text(7, 24, 19), "Not in the register");
  EXPECT_EQ(s.text(8, 22, 39), "2026-11-09 ATM STATION RD        -60.00");
  EXPECT_EQ(s.text(9, 24, 31), "3 checks ticked by check number");
  EXPECT_EQ(s.text(17, 24, 40), "2 charges: F7's service charge      8.50");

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

// A line the panel adds is work like a typed entry: it is in the session
// file once its key is answered, the panel still open, so that a crash then
// does not take it.
TEST(StatementScenario, ALineAddedIsKeptWhileThePanelIsStillOpen) {
  Scenario s;
  copyRegister(s);
  loadInto(s, "ofx1/november.ofx");
  EXPECT_THROW(startAndPlay(s, "y"), ScriptEnded);
  ASSERT_NE(s.ctx.panel, nullptr);
  ASSERT_EQ(s.ctx.reg.atmCount, 2);
  const ParsedSession kept = parseSession(s.dir.read(kSessionFile));
  ASSERT_EQ(kept.status, ParsedSession::Status::Valid);
  EXPECT_EQ(kept.part, sessionNow(s.ctx));
}

// A check typed wrong in the register: the panel lists it as an amount that
// differs and changes nothing; the summary shows the difference, the quit box
// says so, and Y still saves with the history recording it.
TEST(StatementScenario, AnAmountThatDiffersIsShownAndRecorded) {
  const auto started = [](Scenario &s, std::string_view keys) {
    copyRegister(s);
    std::string checks = s.dir.read(kChecksFile);
    checks.replace(checks.find(" 1,210.00"), 9, " 1,201.00");
    s.dir.write(kChecksFile, checks);
    loadInto(s, "ofx2/november.ofx");
    s.type(" ");
    s.keys(keys);
    s.start();
    s.run();
  };
  Scenario panel;
  EXPECT_THROW(started(panel, ""), ScriptEnded);
  EXPECT_FALSE(isMarked(panel.ctx.reg.checks[2].mark));
  EXPECT_EQ(panel.ctx.reg.markedCheckCount, 2);
  EXPECT_EQ(panel.text(7, 24, 37), "Amounts that differ (nothing changed)");
  EXPECT_EQ(panel.text(8, 22, 45), "2026-11-04 register 1,201.00  -1,210.00  103 ");
  EXPECT_EQ(panel.text(9, 24, 19), "Not in the register");

  // The ATM line is the one Y acts on: the highlight passes the mismatch
  // by. The user ticks the check as it stands, and the bank is 9.00 apart.
  Scenario quit;
  started(quit, "y{Esc}{F4}{Down}{Down}Y{F9}");
  EXPECT_EQ(quit.ctx.reg.atmCount, 2);
  EXPECT_TRUE(isMarked(quit.ctx.reg.checks[2].mark));
  EXPECT_EQ(quit.text(22, 24, 40), "Difference from the bank . .  <     9.00") << quit.screen();
  quit.play("{Esc}{Esc}");
  EXPECT_EQ(quit.text(11, 21, 46), "           The bank shows 9.00 less           ");
  EXPECT_EQ(quit.text(12, 25, 38), "Are you sure you want to QUIT    (Y/N)");
}

// Where the session cannot be kept, the row above the question says so and
// the bank's difference goes under the question instead.
TEST(StatementScenario, TheDifferenceMakesRoomForTheUnprotectedWork) {
  Scenario s;
  copyRegister(s);
  std::filesystem::create_directories(s.dir.path() / kSessionLatestFile);
  loadInto(s, "ofx1/november.ofx");
  // The title, the box that leaves the session file alone, the panel.
  startAndPlay(s, "x{Esc}{Esc}");
  EXPECT_EQ(s.text(11, 22, 43), "Unsaved work was not protected from a crash") << s.screen();
  EXPECT_EQ(s.text(12, 25, 38), "Are you sure you want to QUIT    (Y/N)");
  EXPECT_EQ(s.text(13, 21, 46), "          The bank shows 60.00 less           ");
}

TEST(StatementScenario, YStillSavesWithADifferenceAndTheHistorySaysSo) {
  Scenario s;
  copyRegister(s);
  loadInto(s, "ofx1/november.ofx");
  // The missing withdrawal is left out: the bank is 60.00 under.
  startAndPlay(s, "{Esc}{Esc}Y");
  ASSERT_TRUE(s.ctx.quit);
  const std::string history = s.dir.read("Reconciled.txt");
  EXPECT_NE(history.find("  Difference                      -60.00\r\n"), std::string::npos)
      << history;
}

// A statement that ticks nothing leaves the four files as they were: the
// quit writes nothing and the history gets no record, difference or not.
TEST(StatementScenario, AQuitThatChangesNoFileWritesNothingWithAStatement) {
  Scenario first;
  copyRegister(first);
  startAndPlay(first, "{Esc}Y");
  ASSERT_TRUE(first.ctx.quit) << first.screen();
  const std::string history = first.dir.read("Reconciled.txt");

  Scenario again;
  std::filesystem::copy(first.dir.path(), again.dir.path(),
                        std::filesystem::copy_options::recursive |
                            std::filesystem::copy_options::overwrite_existing);
  LoadedStatement st;
  st.file = "december.csv";
  st.statement.lines.push_back({"2026-12-03", "CASH", -1234, "", LineType::Atm});
  st.statement.closingBalance = 100;
  again.ctx.statement = std::move(st);
  startAndPlay(again, "{Esc}{Esc}Y");
  ASSERT_TRUE(again.ctx.quit) << again.screen();
  EXPECT_EQ(again.dir.read("Reconciled.txt"), history);
}

// F12 reopens the panel while a statement is loaded, from a panel too; the
// ticks stay the user's to change with Y and N.
TEST(StatementScenario, F12ReopensThePanelAndTheTicksAreTheUsers) {
  Scenario reopened;
  copyRegister(reopened);
  loadInto(reopened, "qfx/november.qfx");
  startAndPlay(reopened, "{Esc}{F9}{Scan:134}");
  EXPECT_EQ(reopened.text(5, 37, 17), "S T A T E M E N T");
  EXPECT_EQ(reopened.text(8, 33, 14), "ATM STATION RD");

  Scenario changed;
  copyRegister(changed);
  loadInto(changed, "qfx/november.qfx");
  startAndPlay(changed, "{Esc}{F4}N");
  EXPECT_FALSE(isMarked(changed.ctx.reg.checks[0].mark));
  EXPECT_EQ(changed.ctx.reg.markedCheckCount, 2);
  changed.play("{Up}Y");
  EXPECT_TRUE(isMarked(changed.ctx.reg.checks[0].mark));
  EXPECT_EQ(changed.ctx.reg.markedCheckCount, 3);
}

// Without a statement F12 does nothing at all: no sound, the same screen,
// the same register, in the main screen and over a panel.
TEST(StatementScenario, WithoutAStatementF12DoesNothing) {
  for (const char *before : {"", "{F9}", "{F7}12"}) {
    SCOPED_TRACE(before);
    Scenario s;
    copyRegister(s);
    startAndPlay(s, before);
    const std::string screen = s.screen();
    const RegisterData reg = s.ctx.reg;
    const int beeps = s.beeps();
    const std::string entry = s.ctx.entryBuffer;
    s.play("{Scan:134}{Scan:134}");
    EXPECT_EQ(s.screen(), screen);
    EXPECT_EQ(s.beeps(), beeps);
    EXPECT_EQ(s.ctx.reg.cursorRow, reg.cursorRow);
    EXPECT_EQ(s.ctx.reg.cursorColumn, reg.cursorColumn);
    EXPECT_EQ(s.ctx.reg.activeFunctionKey, reg.activeFunctionKey);
    EXPECT_EQ(s.ctx.entryBuffer, entry);
  }
}

// The month in the wording without check numbers or charge types: the user
// names the closing balance and adds the three lines the register lacks.
TEST(StatementScenario, ClosingFromTheCommandLineAndThreeLinesAdded) {
  Scenario s;
  copyRegister(s);
  StatementOptions options;
  options.closing = 217650;
  loadInto(s, "no-check-numbers/november.tsv", options);
  startAndPlay(s, "yyy{Esc}{F9}");
  const RegisterData &reg = s.ctx.reg;
  ASSERT_EQ(reg.atmCount, 4);
  EXPECT_EQ(reg.atmEntries[3].amount.view(), formatCents(250));
  EXPECT_EQ(reg.markedAtmCount, 4);
  EXPECT_EQ(s.text(22, 24, 40), "Balanced with the bank . . .         .00");
}

// A bank that writes its own 11-digit reference in the check number of two
// withdrawals: the one the register holds is ticked, the other is offered
// and Y adds it as a withdrawal, as it would one without a number.
TEST(StatementScenario, AReferenceNumberIsNoCheckNumberAndYAddsTheLine) {
  Scenario s;
  copyRegister(s);
  loadInto(s, "ofx-reference-numbers/november.qfx");
  startAndPlay(s, "y{Esc}");
  const RegisterData &reg = s.ctx.reg;
  EXPECT_EQ(reg.checkCount, 5);
  ASSERT_EQ(reg.atmCount, 2);
  EXPECT_EQ(reg.atmEntries[1].amount.view(), formatCents(6000));
  EXPECT_EQ(marks(reg, ListId::Atm), (std::vector<bool>{true, true}));
}

// The proposed next number is the user's checkbook: a check added from the
// panel leaves it where it was, unless the check has that very number, which
// moves it on to the one after; after 9999 the numbering starts again at 1,
// as for a typed check. The number shown beside the first empty slot and
// the one saved as the first line of Checks.dta are the same.
TEST(StatementScenario, ACheckAddedFromThePanelKeepsTheNextNumberUnlessItIsThatOne) {
  const struct {
    const char *proposed; // the register's next number, as Checks.dta holds it
    const char *number;   // the check the statement lists
    const char *next;
  } cases[] = {
      {" 106", "999", " 106"}, {" 106", "120", " 106"},  {" 106", "50", " 106"},
      {" 106", "106", " 107"}, {"9999", "9999", "   1"}, {"9999", "120", "9999"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.proposed) + " then check " + c.number);
    Scenario s;
    copyRegister(s);
    std::string checks = s.dir.read(kChecksFile);
    checks.replace(1, 4, c.proposed);
    s.dir.write(kChecksFile, checks);
    LoadedStatement st;
    st.file = "checks.csv";
    st.statement.lines.push_back({"2026-11-21", "CHECK", -1500, c.number, LineType::Check});
    s.ctx.statement = std::move(st);
    startAndPlay(s, "y{Esc}");
    ASSERT_EQ(s.ctx.reg.checkCount, 6);
    EXPECT_TRUE(isMarked(s.ctx.reg.checks[5].mark));
    EXPECT_EQ(checkNumberValue(s.ctx.reg.checks[5].number.view()), std::stoi(c.number));
    EXPECT_EQ(s.ctx.reg.checks[6].number.view(), c.next);
    const auto field = proposedNumberField(s.ctx.reg);
    ASSERT_TRUE(field);
    EXPECT_EQ(s.text(field->row, field->column, 4), c.next) << s.screen();
    s.play("{Esc}Y");
    ASSERT_TRUE(s.ctx.quit) << s.screen();
    const std::string saved = s.dir.read(kChecksFile);
    EXPECT_EQ(saved.substr(0, saved.find("\r\n")), "\"" + std::string(c.next) + "\"");
  }
}

// The line Y acts on is shown whole under its highlight, the bar reaching
// the frame.
TEST(StatementScenario, TheHighlightedLineShowsItsWholeCheckNumber) {
  Scenario s;
  loadInto(s, "ofx1/november.ofx");
  EXPECT_THROW(startAndPlay(s, ""), ScriptEnded);
  EXPECT_EQ(s.text(8, 22, 45), "2026-11-02 CHECK 101            -250.00  101 ");
  const int bar = s.cell(8, 22).attr;
  for (int column = 21; column <= 66; ++column)
    EXPECT_EQ(s.cell(8, column).attr, bar) << "column " << column;
  EXPECT_NE(s.cell(9, 66).attr, bar);
  EXPECT_EQ(s.text(9, 22, 45), "2026-11-04 CHECK 103          -1,210.00  103 ");
}

// A check number of any width ends a blank short of the frame, one blank
// after the amount; the description gives up the room they take.
TEST(StatementScenario, ACheckNumberOfAnyWidthEndsABlankBeforeTheFrame) {
  Scenario s;
  LoadedStatement st;
  st.file = "checks.csv";
  st.statement.lines = {
      {"2026-11-02", "CHECK 999 RENT FOR NOVEMBER", -25000, "999", LineType::Check},
      {"2026-11-03", "CHECK 12345 GARAGE", -4500, "12345", LineType::Check},
      {"2026-11-04", "CHECK 123456789012", -1234567, "123456789012", LineType::Check},
  };
  s.ctx.statement = std::move(st);
  EXPECT_THROW(startAndPlay(s, ""), ScriptEnded);
  const char *const rows[] = {
      "2026-11-02 CHECK 999 RENT FO    -250.00  999 ",
      "2026-11-03 CHECK 12345 GARAG    -45.00 12345 ",
      "2026-11-04 CHECK 123 -12,345.67 123456789012 ",
  };
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(rows[i]);
    EXPECT_EQ(s.text(8 + i, 22, 45), rows[i]) << s.screen();
    EXPECT_NE(s.cell(8 + i, kStatementPanel.right).ch, ' ') << "the frame";
  }
}

// More lines than the panel shows go on a page after; a line the full list
// cannot take is refused with a beep, and so is a page beyond the last.
TEST(StatementScenario, ThePanelScrollsAndAFullListRefuses) {
  const auto panelAfter = [](Scenario &s, std::string_view keys) {
    RegisterData reg = startRegister();
    for (int i = 0; i < kMaxEntries; ++i)
      reg.atmEntries[static_cast<std::size_t>(i)].amount.store(formatCents(100000 + i));
    reg.atmCount = kMaxEntries;
    s.dir.write(kAtmFile, atmFileText(reg));
    LoadedStatement st;
    st.file = "many.csv";
    for (int i = 1; i <= 15; ++i)
      st.statement.lines.push_back({"2026-11-" + std::string(i < 10 ? "0" : "") + std::to_string(i),
                                    "CASH " + std::to_string(i), -100 * i, "", LineType::Atm});
    s.ctx.statement = std::move(st);
    s.type(" ");
    s.keys(keys);
    // The panel waits on when the keys run out.
    EXPECT_THROW(s.start(), ScriptEnded);
  };
  Scenario first;
  panelAfter(first, "y");
  EXPECT_EQ(first.beeps(), 1);
  EXPECT_EQ(first.ctx.reg.atmCount, kMaxEntries);
  EXPECT_EQ(first.text(8, 33, 7), "CASH 1 ");
  EXPECT_EQ(first.text(21, 33, 7), "CASH 14");
  EXPECT_EQ(first.text(5, 58, 8), "Page 1/2");

  Scenario later;
  panelAfter(later, "{PgDn}{PgDn}");
  EXPECT_EQ(later.beeps(), 1);
  EXPECT_EQ(later.text(7, 33, 7), "CASH 15");
  EXPECT_EQ(later.text(5, 58, 8), "Page 2/2");
}

// The statement again at the start that carries on with an earlier run's
// work, where the same statement ticked the entries and added one: the
// entries ticked then are the lines', the one added stays added by the
// user, nothing is ticked twice and nothing the register holds is offered
// again to be added.
TEST(StatementScenario, CarryingOnWithTheWorkTheStatementDidFindsItAllInTheRegister) {
  Scenario killed;
  copyRegister(killed);
  loadInto(killed, "ofx1/november.ofx");
  startAndPlay(killed, "y{Esc}{F1}");
  ASSERT_EQ(killed.ctx.reg.atmCount, 2);

  Scenario next;
  next.dir.copyFrom(killed.dir);
  loadInto(next, "ofx1/november.ofx");
  next.type(" y");
  EXPECT_THROW(next.start(), ScriptEnded);
  EXPECT_EQ(next.text(7, 24, 29), "Every line is in the register") << next.screen();
  EXPECT_EQ(next.text(12, 24, 39), "1 ATM withdrawal ticked by amount alone");
  EXPECT_EQ(next.text(14, 24, 29), "1 ATM withdrawal added by you");
  EXPECT_EQ(next.text(16, 24, 32), "1 deposit ticked by amount alone");
  const RegisterData &reg = next.ctx.reg;
  EXPECT_EQ(reg.atmCount, 2);
  EXPECT_EQ(marks(reg, ListId::Checks), (std::vector<bool>{true, false, true, false, true}));
  EXPECT_EQ(marks(reg, ListId::Atm), (std::vector<bool>{true, true}));
  EXPECT_EQ(marks(reg, ListId::Deposits), std::vector<bool>{true});
  EXPECT_EQ(reg.markedAtmCount, 2);
  EXPECT_EQ(reg.markedDepositCount, 1);
}

// A January of one outstanding check and one withdrawal, whose statement
// has two fees the register lacks, and that statement beside it.
void januaryWithFees(Scenario &s) {
  s.dir.write("Checks.dta", "\"1107\"\r\n\" 3,341.86\"\r\n\"1106\",\"    45.00\"\r\n");
  s.dir.write("Atm.dta", "\"    20.00\"\r\n");
  s.dir.write("Dep.dta", "");
  s.dir.write("Pelk.cfg", "7,0,3,11\r\n");
  s.dir.write("jan.csv", "Posting Date,Description,Amount,Check Number,Balance\r\n"
                         "01/05/2027,CHECK 1106,-45.00,1106,3296.86\r\n"
                         "01/10/2027,ATM ELM ST,-20.00,,3276.86\r\n"
                         "01/20/2027,WIRE FEE,-15.00,,3261.86\r\n"
                         "01/31/2027,MONTHLY SERVICE FEE,-6.00,,3255.86\r\n");
}

bool shows(const Scenario &s, std::string_view text) {
  return s.screen().find(text) != std::string::npos;
}

// The fees added with C in a run that was killed: carried on with the same
// file, they are still added to F7, offered for nothing, and the save
// remembers every line of the statement as reconciled.
TEST(StatementScenario, LinesAddedAsAChargeStaySoWhenTheWorkIsCarriedOn) {
  Scenario killed;
  januaryWithFees(killed);
  loadFrom(killed, killed.dir.path() / "jan.csv", "jan.csv");
  startAndPlay(killed, "CC{Esc}");
  ASSERT_EQ(killed.ctx.reg.miscellaneousCharge, formatCents(2100));

  Scenario next;
  next.dir.copyFrom(killed.dir);
  loadFrom(next, next.dir.path() / "jan.csv", "jan.csv");
  next.type(" y");
  EXPECT_THROW(next.start(), ScriptEnded);
  EXPECT_TRUE(shows(next, "Every line is in the register")) << next.screen();
  EXPECT_TRUE(shows(next, "2 lines added to F7's miscellaneous charge")) << next.screen();
  const int beeps = next.beeps();
  next.keys("C{Esc}{Esc}Y");
  next.run();
  EXPECT_EQ(next.beeps(), beeps + 1) << "nothing is offered to C";
  ASSERT_TRUE(next.ctx.quit) << next.screen();

  FileOps ops;
  const FoundReconciledLines found = findReconciledLines(next.dir.path(), ops);
  ASSERT_EQ(found.kind, FoundReconciledLines::Kind::Valid);
  const Standings standings = standingsOf(next.ctx.statement->statement, found.known);
  EXPECT_EQ(standings.standing, std::vector<Standing>(4, Standing::ReconciledBefore));
}

// The fee added with Y and the one added with C in a run that was killed,
// carried on with the file downloaded again: each line decided about is
// found in it by what tells it, not by its place, and stays as decided;
// the save remembers both as reconciled. One that the file no longer holds
// is named, with F7 holding its amount already.
TEST(StatementScenario, LinesDecidedAboutAreFoundInTheFileChangedSince) {
  const std::string interest = "01/31/2027,INTEREST,0.12,,3255.98\r\n";
  const struct {
    const char *what;
    std::string (*changed)(const std::string &file, const std::string &more);
    int added;        // lines found added to the lists
    int offered;      // lines under "Not in the register"
    int charged;      // lines added to F7's miscellaneous charge
    const char *said; // in the panel's note
  } cases[] = {
      {"one line more", [](const std::string &f, const std::string &more) { return f + more; }, 1,
       1, 1, "before it changed: its ticks stand, none made afresh."},
      {"the line added with C gone",
       [](const std::string &f, const std::string &more) {
         return f.substr(0, f.find("01/31/2027")) + more;
       },
       1, 1, 0,
       "not in it, and already in F7's miscellaneous charge: MONTHLY SERVICE FEE -6.00 of "
       "2027-01-31."},
      {"the line added with Y gone",
       [](const std::string &f, const std::string &more) {
         const std::size_t at = f.find("01/20/2027");
         return f.substr(0, at) + f.substr(f.find("01/31/2027", at)) + more;
       },
       0, 1, 1, "not in it, and added to the lists then, ticked: WIRE FEE -15.00 of 2027-01-20."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    Scenario killed;
    januaryWithFees(killed);
    loadFrom(killed, killed.dir.path() / "jan.csv", "jan.csv");
    startAndPlay(killed, "YC{Esc}");
    ASSERT_EQ(killed.ctx.reg.miscellaneousCharge, formatCents(600));

    Scenario next;
    next.dir.copyFrom(killed.dir);
    next.dir.write("jan.csv", c.changed(next.dir.read("jan.csv"), interest));
    loadFrom(next, next.dir.path() / "jan.csv", "jan.csv");
    next.type(" y");
    EXPECT_THROW(next.start(), ScriptEnded);
    std::string note;
    for (int row = 7; row <= 12; ++row) {
      std::string text = next.text(row, 24, 42);
      note += " " + text.erase(text.find_last_not_of(' ') + 1);
    }
    EXPECT_NE(note.find(c.said), std::string::npos) << note << "\n" << next.screen();
    const Reconciliation &result = next.ctx.statement->result;
    EXPECT_EQ(countOutcome(result, Outcome::Added), c.added) << next.screen();
    EXPECT_EQ(countOutcome(result, Outcome::Unmatched), c.offered) << next.screen();
    EXPECT_EQ(countOutcome(result, Outcome::ChargeAdded), c.charged) << next.screen();
    EXPECT_EQ(next.ctx.reg.miscellaneousCharge, formatCents(600));

    next.keys("{Esc}{Esc}Y");
    next.run();
    ASSERT_TRUE(next.ctx.quit) << next.screen();
    FileOps ops;
    const FoundReconciledLines found = findReconciledLines(next.dir.path(), ops);
    ASSERT_EQ(found.kind, FoundReconciledLines::Kind::Valid);
    const Standings standings = standingsOf(next.ctx.statement->statement, found.known);
    std::vector<Standing> expected(next.ctx.statement->statement.lines.size(),
                                   Standing::ReconciledBefore);
    expected.back() = Standing::Older; // the interest, not taken
    EXPECT_EQ(standings.standing, expected);
  }
}

// A tick the file made and the user took away with N stays away when the
// work is carried on with the same file; the offer names it, and the panel
// shows it as the user's.
TEST(StatementScenario, ATickTakenAwayStaysAwayWhenTheWorkIsCarriedOn) {
  Scenario killed;
  copyRegister(killed);
  loadInto(killed, "ofx1/november.ofx");
  startAndPlay(killed, "{Esc}{F4}N");
  ASSERT_FALSE(isMarked(killed.ctx.reg.checks[0].mark));

  Scenario next;
  next.dir.copyFrom(killed.dir);
  loadInto(next, "ofx1/november.ofx");
  std::string offer;
  next.type(" ");
  next.backend.pushAction([&] { offer = next.text(11, 10, 62) + next.text(12, 10, 62); });
  next.type("y");
  EXPECT_THROW(next.start(), ScriptEnded);
  EXPECT_NE(offer.find("4 ticks, the other charges and 1 statement line unticked"),
            std::string::npos)
      << offer;
  EXPECT_TRUE(shows(next, "1 check unticked by you")) << next.screen();
  EXPECT_EQ(marks(next.ctx.reg, ListId::Checks),
            (std::vector<bool>{false, false, true, false, true}));
  EXPECT_EQ(next.ctx.reg.markedCheckCount, 2);
}

// The lines the file ticked keep to their entries through Ins and Del
// above them: the session names as unticked only what N took away.
TEST(StatementScenario, TheTicksOfTheFileFollowTheirEntriesThroughInsAndDel) {
  struct Case {
    const char *keys;
    std::size_t unticked;
  } cases[] = {
      {"y{Esc}{F2}{Up}{Up}{Ins}111{Enter}", 0},
      {"y{Esc}{F2}{Up}{Up}{Ins}111{Enter}{Up}{Del}", 0},
      {"y{Esc}{F2}{Up}{Up}{Ins}111{Enter}{F5}{Down}N", 1},
      {"{Esc}{F1}{Home}{Ins}7{Enter}", 0},
  };
  for (const Case &c : cases) {
    Scenario s;
    copyRegister(s);
    loadInto(s, "ofx1/november.ofx");
    startAndPlay(s, c.keys);
    EXPECT_EQ(sessionNow(s.ctx).statement.unticked.size(), c.unticked) << c.keys << "\n"
                                                                       << s.screen();
  }
}

// Work begun with a statement, carried on in a run without it: the offer
// names the file, and the run keeps what was decided about it, so that a
// later start with the file still finds the line added as the user's.
TEST(StatementScenario, WorkCarriedOnWithoutItsStatementKeepsIt) {
  Scenario killed;
  copyRegister(killed);
  loadInto(killed, "ofx1/november.ofx");
  startAndPlay(killed, "y{Esc}");
  ASSERT_EQ(killed.ctx.reg.atmCount, 2);
  const SessionStatement begun = sessionNow(killed.ctx).statement;
  ASSERT_EQ(begun.added.size(), 1u);

  Scenario without;
  without.dir.copyFrom(killed.dir);
  std::string offer;
  without.type(" ");
  without.backend.pushAction([&] {
    for (int row = 10; row <= 13; ++row)
      offer += without.text(row, 10, 62);
  });
  without.type("y");
  without.start();
  EXPECT_NE(offer.find("Begun with the statement ofx1/november.ofx; start with"), std::string::npos)
      << offer;
  EXPECT_NE(offer.find("--statement ofx1/november.ofx to carry it on."), std::string::npos)
      << offer;
  without.keys("{F1}");
  without.run();
  EXPECT_EQ(parseSession(without.dir.read(kSessionFile)).part.statement, begun);

  Scenario again;
  again.dir.copyFrom(without.dir);
  loadInto(again, "ofx1/november.ofx");
  again.type(" y");
  EXPECT_THROW(again.start(), ScriptEnded);
  EXPECT_TRUE(shows(again, "1 ATM withdrawal added by you")) << again.screen();
  EXPECT_EQ(again.ctx.reg.atmCount, 2);
}

// The offer's rows inside the box of a start not given the statement,
// joined with spaces.
std::string offerOf(Scenario &s) {
  std::string offer;
  s.type(" ");
  s.backend.pushAction([&] {
    for (int row = 1; row <= kRows; ++row) {
      std::string text = s.text(row, kRecoveryTextColumn, static_cast<int>(kRecoveryTextRoom));
      text.erase(text.find_last_not_of(' ') + 1);
      if (!text.empty())
        offer += (offer.empty() ? "" : " ") + text;
    }
  });
  s.type("n");
  s.start();
  return offer;
}

// A statement's path too long for the offer loses its folders from the
// start, the file's own name, which tells one download from another,
// standing whole; a name alone too long for a row keeps its end.
TEST(StatementScenario, TheOfferNamesALongStatementPathByItsEnd) {
  const struct {
    const char *file;
    const char *shown;
  } cases[] = {
      {"ofx1/november.ofx", "ofx1/november.ofx"},
      {"Chase1234_Activity_20270131.ofx", "Chase1234_Activity_20270131.ofx"},
      {"/tmp/downloads_from_the_bank/statement_for_november_ending_1234.ofx",
       ".../statement_for_november_ending_1234.ofx"},
      {"statement_for_the_checking_account_ending_1234_november_2026_to_december.ofx",
       "...checking_account_ending_1234_november_2026_to_december.ofx"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file);
    Scenario killed;
    copyRegister(killed);
    loadFrom(killed, kFixtures / "ofx1/november.ofx", c.file);
    startAndPlay(killed, "y{Esc}");
    Scenario without;
    without.dir.copyFrom(killed.dir);
    const std::string offer = offerOf(without);
    EXPECT_NE(offer.find("Begun with the statement " + std::string(c.shown) +
                         "; start with --statement " + c.shown + " to carry it on."),
              std::string::npos)
        << offer;
  }
}

// pelkora --undo names the work it brings back in the words the next
// start's offer uses for it, the statement's part included: the line
// unticked, and the file the work was begun with.
TEST(StatementScenario, TheUndoNamesTheWorkAsTheOfferDoes) {
  Scenario saved;
  januaryWithFees(saved);
  loadFrom(saved, saved.dir.path() / "jan.csv", "jan.csv");
  startAndPlay(saved, "C{Esc}{F4}N{Esc}Y");
  ASSERT_TRUE(saved.ctx.quit) << saved.screen();

  std::FILE *in = std::tmpfile();
  std::FILE *out = std::tmpfile();
  std::fputs("y\n", in);
  std::rewind(in);
  FileOps ops;
  ASSERT_EQ(runUndo(saved.dir.path(), in, out, out, fixedMoment(), ops), 0);
  std::string said;
  std::rewind(out);
  for (int c; (c = std::fgetc(out)) != EOF;)
    said.push_back(static_cast<char>(c));
  std::fclose(in);
  std::fclose(out);
  const std::string work = "1 tick, the other charges and 1 statement line unticked";
  const std::string statement =
      "Begun with the statement jan.csv; start with --statement jan.csv to carry it on.";
  EXPECT_NE(said.find("  " + work + " not saved then. " + statement + "\n"), std::string::npos)
      << said;

  Scenario next;
  next.dir.copyFrom(saved.dir);
  const std::string offer = offerOf(next);
  EXPECT_NE(offer.find(work + " not saved. " + statement), std::string::npos) << offer;
}

// Every kind of work at once, begun with a statement the next run is not
// given: the offer takes more rows than the box has, and the box grows
// upwards so that every word of it stands inside the frame.
TEST(StatementScenario, TheOfferOfAllKindsOfWorkStandsWholeInsideItsBox) {
  Scenario killed;
  copyRegister(killed);
  loadInto(killed, "ofx1/november.ofx");
  startAndPlay(killed, "y{Esc}{F1}5000{Enter}{F2}3000{Enter}{F3}90000{Enter}{F4}N"
                       "{F7}500{Enter}{Down}{Down}{Down}99{Enter}{Esc}{F9}B123456{Enter}{Esc}"
                       "{CF1}{Esc}");

  Scenario next;
  next.dir.copyFrom(killed.dir);
  std::vector<std::string> rows;
  next.type(" ");
  next.backend.pushAction([&] {
    for (int row = 1; row <= kRows; ++row)
      rows.push_back(next.text(row, kRecoveryBox.left, kRecoveryBox.right - kRecoveryBox.left + 1));
  });
  next.type("n");
  next.start();
  const auto frameRow = [&](unsigned char glyph) {
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (static_cast<unsigned char>(rows[i][1]) == glyph)
        return static_cast<int>(i);
    return -1;
  };
  const int top = frameRow(220), bottom = frameRow(223);
  ASSERT_GE(top, 0);
  ASSERT_GT(bottom, top);
  std::string inside;
  for (int i = top + 1; i < bottom; ++i) {
    const std::string &row = rows[static_cast<std::size_t>(i)];
    EXPECT_EQ(static_cast<unsigned char>(row[1]), 219) << i;
    EXPECT_EQ(static_cast<unsigned char>(row.back()), 219) << i;
    inside += row.substr(2, row.size() - 3) + "\n";
  }
  for (const char *words : {"1 check,", "new colours", "the bank's closing", "not saved.",
                            "carry it on.", "Carry on with it (Y) or start from the saved"})
    EXPECT_NE(inside.find(words), std::string::npos) << words << "\n" << inside;
  EXPECT_LT(top, kRecoveryBox.top) << "the box had to grow:\n" << inside;
}

// Carried on with another statement file, or the same one changed since:
// the panel says so first, and the ticks of the work stand as they are,
// the one taken away with N included.
TEST(StatementScenario, WorkCarriedOnWithAnotherFileKeepsItsTicksAndSaysSo) {
  struct Case {
    const char *file;
    const char *said;
  } cases[] = {
      {"ofx1/november.ofx", "begun with this file before it changed: its ticks"},
      {"november-again.ofx", "begun with another statement, ofx1/november.ofx: its"},
  };
  Scenario killed;
  copyRegister(killed);
  loadInto(killed, "ofx1/november.ofx");
  startAndPlay(killed, "{Esc}{F4}N");
  for (const Case &c : cases) {
    Scenario next;
    next.dir.copyFrom(killed.dir);
    loadFrom(next, kFixtures / "ofx1/november.ofx", c.file);
    next.ctx.statement->checksum ^= 1; // its bytes changed
    next.type(" y");
    EXPECT_THROW(next.start(), ScriptEnded);
    const auto row = [&](int r) {
      const std::string text = next.text(r, 24, 42);
      return text.substr(0, text.find_last_not_of(' ') + 1);
    };
    const std::string note = row(7) + " " + row(8);
    EXPECT_TRUE(note.starts_with("The work carried on with was begun with")) << note;
    EXPECT_NE(note.find(c.said), std::string::npos) << c.file << "\n" << next.screen();
    EXPECT_EQ(marks(next.ctx.reg, ListId::Checks),
              (std::vector<bool>{false, false, true, false, true}))
        << c.file;
  }
}

// The service charge typed over the statement's in the run whose work is
// carried on with (a charge the file does not mark as one) stays as typed
// when the statement is matched again.
TEST(StatementScenario, CarryingOnKeepsTheServiceChargeTypedInTheEarlierRun) {
  Scenario killed;
  copyRegister(killed);
  loadInto(killed, "ofx1/november.ofx");
  startAndPlay(killed, "{Esc}{F7}1150{Enter}{F1}");
  ASSERT_EQ(killed.ctx.reg.serviceCharge, formatCents(1150));

  Scenario next;
  next.dir.copyFrom(killed.dir);
  loadInto(next, "ofx1/november.ofx");
  startAndPlay(next, "y{Esc}");
  EXPECT_EQ(next.ctx.reg.serviceCharge, formatCents(1150));
}

// A file name is any bytes the file system holds: one in Latin-1, or with a
// control character, shows whole in the panel, each character as itself. One
// longer than the row shows as far as the frame, ended with "..." so that it
// is not taken for the whole name; one that just fits has no mark.
TEST(StatementScenario, ThePanelShowsAFileNameOfAnyBytesWhole) {
  struct Case {
    const char *file;
    const char *shown; // code page 437
  } cases[] = {
      {"caf\xE9 r\xE9sum\xE9.csv", "Ticked from caf\x82 r\x82sum\x82.csv"},
      {"caf\xC3\xA9.csv", "Ticked from caf\x82.csv"},
      {"nov\x1B[31m\x01.csv", "Ticked from nov [31m .csv"},
      {"statement-of-the-joint-account-2026-11-30.csv",
       "Ticked from statement-of-the-joint-accou..."},
      {"statement-of-joint-acct-nov.csv", "Ticked from statement-of-joint-acct-nov.csv"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    Scenario s;
    LoadedStatement st;
    st.file = std::string("statements/") + c.file;
    st.statement.lines.push_back({"2026-11-02", "CASH", -100, "", LineType::Atm});
    s.ctx.statement = std::move(st);
    EXPECT_THROW(startAndPlay(s, ""), ScriptEnded);
    // The row from its text column up to the frame.
    const int room = kStatementPanel.right - 24;
    std::string shown = c.shown;
    shown.resize(static_cast<std::size_t>(room), ' ');
    EXPECT_EQ(s.text(6, 24, room), shown) << s.screen();
  }
}

// Every digit of a line's figures shows, at the widest each can be: the
// register's amount of a check whose amounts differ, a check number longer
// than its column, a statement amount wider than its own.
TEST(StatementScenario, ThePanelHidesNoDigitOfTheWidestFigures) {
  Scenario s;
  s.dir.write(kChecksFile, "\" 105\"\r\n\" 2,000.00\"\r\n\" 104\",\"99,999.99\"\r\n");
  LoadedStatement st;
  st.file = "wide.csv";
  st.statement.lines = {
      {"2026-11-02", "CHECK 104", -9999900, "104", LineType::Check},
      {"2026-11-03", "CHECK 123456", -500, "123456", LineType::Check},
      {"2026-11-04", "A VERY LONG DESCRIPTION TEXT", -100000000, "", LineType::Other},
  };
  s.ctx.statement = std::move(st);
  EXPECT_THROW(startAndPlay(s, ""), ScriptEnded);
  EXPECT_EQ(s.text(7, 24, 37), "Amounts that differ (nothing changed)") << s.screen();
  EXPECT_EQ(s.text(8, 22, 45), "2026-11-02 register 99999.99 -99,999.00  104 ");
  EXPECT_EQ(s.text(10, 22, 45), "2026-11-03 CHECK 123456         -5.00 123456 ");
  EXPECT_EQ(s.text(11, 22, 45), "2026-11-04 A VERY LONG DE -1,000,000.00      ");
}

// The quit box's word of the difference shows the whole amount at the
// widest a closing balance can make it.
TEST(StatementScenario, TheQuitBoxShowsTheWholeOfTheWidestDifference) {
  Scenario s;
  copyRegister(s);
  StatementOptions options;
  options.closing = -100'000'000'000; // -1,000,000,000.00, the most a file may say
  loadInto(s, "ofx1/november.ofx", options);
  startAndPlay(s, "{Esc}{Esc}");
  // The statement balance is 2,236.50 (the withdrawal of 60.00 left out).
  EXPECT_EQ(s.text(11, 21, 46), "     The bank shows 1,000,002,236.50 less     ") << s.screen();
  EXPECT_EQ(s.text(12, 25, 38), "Are you sure you want to QUIT    (Y/N)");
}

// F12 shows the file beside the lists as they stand: a line whose entry was
// added and then deleted is offered again, and the counts are of the ticks
// there are, one taken away with N included.
TEST(StatementScenario, F12ShowsTheFileBesideTheListsAsTheyStand) {
  Scenario s;
  copyRegister(s);
  loadInto(s, "ofx1/november.ofx");
  startAndPlay(s, "y{Esc}{F2}{Up}{Del}{F4}N{Scan:134}");
  ASSERT_EQ(s.ctx.reg.atmCount, 1);
  EXPECT_EQ(s.text(7, 24, 19), "Not in the register") << s.screen();
  EXPECT_EQ(s.text(8, 22, 39), "2026-11-09 ATM STATION RD        -60.00");
  EXPECT_EQ(s.text(9, 24, 31), "2 checks ticked by check number");
  EXPECT_EQ(s.text(12, 24, 23), "1 check unticked by you");
  EXPECT_EQ(s.text(14, 24, 39), "1 ATM withdrawal ticked by amount alone");

  // Y adds it again.
  Scenario again;
  copyRegister(again);
  loadInto(again, "ofx1/november.ofx");
  startAndPlay(again, "y{Esc}{F2}{Up}{Del}{Scan:134}y{Esc}");
  EXPECT_EQ(marks(again.ctx.reg, ListId::Atm), (std::vector<bool>{true, true}));
  EXPECT_EQ(again.ctx.reg.atmEntries[1].amount.view(), formatCents(6000));
}

} // namespace
} // namespace pelkora::testing
