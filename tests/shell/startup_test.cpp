/*
 * Runs the whole program over a temporary directory and checks the four data files, the register
 * and the screen, from the first start to the quit. Files a case needs are written before
 * `start()`; `keys()` and `pushAction()` queue input and looks at the state, and `play()` runs
 * what is queued in order, so an action sees the screen between two keys. Where a later month
 * matters, a second Scenario copies the first one's directory, so that nothing but the files
 * carries over.
 */
#include "storage/file_test_support.h"
#include "support/scenario.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace pelkora {
namespace {

using testing::Scenario;

// The next check number, then a balance still empty. A quit that saves fills the balance in, so
// this exact text also shows that no save has reached the file.
const std::string kFirstChecks = "\" 100\"\r\n\"\"\r\n";

TEST(StartupTest, FirstRunCreatesTheFourFilesAndShowsAnEmptyRegister) {
  Scenario s;
  s.start();
  EXPECT_EQ(s.dir.read("Checks.dta"), kFirstChecks);
  EXPECT_EQ(s.dir.read("Atm.dta"), "");
  EXPECT_EQ(s.dir.read("Dep.dta"), "");
  EXPECT_EQ(s.dir.read("Pelk.cfg"), "7,0,3,11\r\n");
  EXPECT_EQ(s.text(2, 28, 1), "1");
  EXPECT_EQ(s.text(4, 20, 4), " 100");
  EXPECT_EQ(s.ctx.reg.cursorRow, 4);
  EXPECT_EQ(s.ctx.reg.cursorColumn, 25);
  EXPECT_EQ(s.ctx.reg.checks[0].number.text(), " 100");
}

TEST(StartupTest, TheKeyThatLeavesTheTitleIsUsedUp) {
  Scenario s;
  // Queued before the start so that the title receives it. Esc is the telling key: passed on to
  // the lists, it would open the quit box, whose question begins at row 12, column 25.
  s.key(Key::character(kEsc));
  s.start();
  EXPECT_EQ(s.text(12, 25, 4), "    ") << "Esc on the title asks nothing";
  EXPECT_EQ(s.text(3, 23, 6), "Checks");
  EXPECT_TRUE(s.backend.keys.empty());
}

TEST(StartupTest, QuitWithYesSavesTheMonth) {
  Scenario s;
  s.start();
  // Amounts are typed in cents: checks 100 and 101 for 100.00 and 25.00, the first one ticked,
  // then 40.00 withdrawn and 1,500.00 deposited. Three Downs after F7 reach the previous balance,
  // set to 500.00.
  s.play("10000{Enter}2500{Enter}{F4}Y{F2}4000{Enter}{F3}150000{Enter}{F7}{Down}{Down}{Down}"
         "50000{F1}{Esc}y");
  ASSERT_TRUE(s.ctx.quit);
  // The ticked check is gone; the statement balance is the previous balance
  // less the ticked check: 500.00 - 100.00.
  EXPECT_EQ(s.dir.read("Checks.dta"), "\" 102\"\r\n\"   400.00\"\r\n\" 101\",\"    25.00\"\r\n");
  // Neither entry was ticked, so both are carried over and neither counts in the statement
  // balance.
  EXPECT_EQ(s.dir.read("Atm.dta"), "\"    40.00\"\r\n");
  EXPECT_EQ(s.dir.read("Dep.dta"), "\" 1,500.00\"\r\n");
  EXPECT_EQ(s.dir.read("Pelk.cfg"), "7,0,3,11\r\n");

  // The next month starts from what was saved.
  Scenario next;
  next.dir.copyFrom(s.dir);
  next.start();
  // Check 101 is the one left and takes row 4, so the next number, 102, stands on row 5. The saved
  // statement balance comes back as the previous balance.
  EXPECT_EQ(next.ctx.reg.checkCount, 1);
  EXPECT_EQ(next.ctx.reg.previousBalance, "   400.00");
  EXPECT_EQ(next.text(5, 20, 4), " 102");
  next.play("{F7}");
  EXPECT_EQ(next.text(13, 60, 9), "   400.00");
}

TEST(StartupTest, FirstQuitWritesTheComputedBalance) {
  Scenario s;
  s.start();
  s.play("{Esc}y");
  EXPECT_EQ(s.dir.read("Checks.dta"), "\" 100\"\r\n\"      .00\"\r\n");
}

TEST(StartupTest, ColoursAreKeptFromOneRunToTheNext) {
  Scenario s;
  s.start();
  s.play("{F8}{F2}{CF4}{Esc}y");
  EXPECT_EQ(s.dir.read("Pelk.cfg"), "0,8,4,3\r\n");
  Scenario next;
  next.dir.copyFrom(s.dir);
  next.start();
  EXPECT_EQ(next.ctx.reg.colours, (ColourSettings{0, 8, 4, 3}));
  EXPECT_EQ(next.cell(3, 23).foreground(), 8);
}

// A cursor colour past the eight backgrounds (a hand-edited Pelk.cfg) would
// leave the field under the cursor unmarked: the start colour stands in.
TEST(StartupTest, ACursorColourNoBackgroundCanShowIsNotTaken) {
  Scenario s;
  s.dir.write("Pelk.cfg", "7,0,12,11\r\n");
  s.start();
  const Cell &field = s.cell(4, 25);
  // The 12 cut down to three bits would give 4, so a 3 here shows that the start colour was taken.
  // The quit then writes that 3 over the 12 in the file.
  EXPECT_EQ(field.background(), 3);
  EXPECT_TRUE(field.blink());
  s.play("{Esc}y");
  EXPECT_EQ(s.dir.read("Pelk.cfg"), "7,0,3,11\r\n");
}

TEST(StartupTest, AFailedSaveKeepsEverythingAndCanBeRetried) {
  Scenario s;
  s.start();
  const std::filesystem::path blocker = s.dir.path() / "Atm.dta";
  s.play("12345{Enter}");
  // Something that is not a file stands where a data file must go.
  std::filesystem::remove(blocker);
  std::filesystem::create_directory(blocker);
  const std::string before = s.screen();
  s.keys("{Esc}y");
  // Runs after the failed save, with the box still open. Checks.dta must be untouched although
  // only Atm.dta is blocked: the files are replaced together or not at all.
  s.backend.pushAction([&] {
    EXPECT_NE(s.text(13, 21, 46).find("Cannot save: "), std::string::npos) << s.screen();
    EXPECT_NE(s.text(13, 21, 46).find("Atm.dta"), std::string::npos);
    EXPECT_EQ(s.text(12, 25, 38), "Are you sure you want to QUIT    (Y/N)");
    EXPECT_EQ(s.beeps(), 1);
    EXPECT_FALSE(s.ctx.quit);
    EXPECT_EQ(s.dir.read("Checks.dta"), kFirstChecks) << "the old files stay";
  });
  s.keys("n");
  // N loses nothing typed. The blocker goes only now, so that the retry meets a free name.
  s.backend.pushAction([&] {
    EXPECT_EQ(s.screen(), before);
    EXPECT_EQ(s.ctx.reg.checkCount, 1);
    std::filesystem::remove(blocker);
  });
  s.play("{Esc}yy");
  ASSERT_TRUE(s.ctx.quit);
  EXPECT_EQ(s.dir.read("Checks.dta"), "\" 101\"\r\n\"      .00\"\r\n\" 100\",\"   123.45\"\r\n");
  EXPECT_EQ(s.dir.read("Atm.dta"), "");
}

// Entries beyond what the lists hold stay in their file, but the screen
// never shows them and the balances leave them out: the run says so when it
// ends, naming the file and how many there are.
TEST(StartupTest, EntriesBeyondTheListsAreNamedAtTheEnd) {
  auto checks = [](int n) {
    std::string text = "\"1000\"\r\n\"\"\r\n";
    for (int i = 0; i < n; ++i)
      text += "\"" + std::to_string(1000 + i) + "\",\"     1.00\"\r\n";
    return text;
  };
  auto entries = [](int n) {
    std::string text;
    for (int i = 0; i < n; ++i)
      text += "\"     2.00\"\r\n";
    return text;
  };
  // The lists hold 200, 20 and 20. Exactly full gives no note; 250, 23 and 21 leave 50, 3 and 1
  // over, which also covers the singular and plural wording.
  const struct {
    const char *name;
    int checks, atm, deposits;
    std::vector<std::string> notes;
  } cases[] = {
      {"full lists", 200, 20, 20, {}},
      {"one check more",
       201,
       0,
       0,
       {"Checks.dta holds 1 check beyond the 200 the lists show: it is kept in the file but "
        "not shown and not counted in the balances"}},
      {"more of each",
       250,
       23,
       21,
       {"Checks.dta holds 50 checks beyond the 200 the lists show: they are kept in the file "
        "but not shown and not counted in the balances",
        "Atm.dta holds 3 ATM withdrawals beyond the 20 the lists show: they are kept in the "
        "file but not shown and not counted in the balances",
        "Dep.dta holds 1 deposit beyond the 20 the lists show: it is kept in the file but not "
        "shown and not counted in the balances"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s;
    s.dir.write("Checks.dta", checks(c.checks));
    s.dir.write("Atm.dta", entries(c.atm));
    s.dir.write("Dep.dta", entries(c.deposits));
    s.start();
    s.play("{Esc}y");
    ASSERT_TRUE(s.ctx.quit);
    EXPECT_EQ(s.ctx.notesAtExit, c.notes);
    EXPECT_TRUE(s.ctx.damaged.empty()) << "nothing of the files is lost";
    // Nothing was ticked, so the file must come back byte for byte, the entries not shown
    // included.
    EXPECT_EQ(s.dir.read("Atm.dta"), entries(c.atm));
  }
}

TEST(StartupTest, DamagedFilesStillStart) {
  Scenario s;
  // The length is given because the text starts with a zero byte, at which a plain C string would
  // end, leaving the file empty.
  s.dir.write("Checks.dta", std::string("\x00\xff\"\x1a garbage", 12));
  s.dir.write("Pelk.cfg", "x,99999999999999999999,-3,4\r\n");
  s.start();
  // Each colour is judged alone: the three unusable ones fall back to 7, 0 and 3, while the valid
  // 4 is kept.
  EXPECT_EQ(s.ctx.reg.colours, (ColourSettings{7, 0, 3, 4}));
  EXPECT_GE(s.ctx.reg.checkCount, 0);
  EXPECT_LE(s.ctx.reg.checkCount, kMaxChecks);
}

TEST(StartupTest, AFileThatCannotBeReadStopsTheStart) {
  Scenario s;
  std::filesystem::create_directory(s.dir.path() / "Dep.dta");
  s.backend.pushKey(Key::character(' '));
  EXPECT_THROW(s.start(), std::runtime_error);
  // Checks.dta may be absent or freshly created; any other content fails.
  EXPECT_FALSE(s.dir.exists("Checks.dta") && s.dir.read("Checks.dta") != kFirstChecks);
}

// The whole reason, with the file's name and the system's words, however
// long: the box grows a line where one does not hold it, and N still puts
// back exactly what was under it.
TEST(StartupTest, AReasonLongerThanALineIsShownWhole) {
  const struct {
    const char *name;
    const char *failingOp; // the call that makes the kept file (the first so named)
    int error;
    const char *message;
  } cases[] = {
      {"the kept file cannot be written", "linkAt .Checks.dta.pelkora-new", EACCES,
       "Cannot save: .pelkora/previous/Checks.dta: Permission denied"},
      {"the disk full at the kept set", "linkAt .Atm.dta.pelkora-new", ENOSPC,
       "Cannot save: .pelkora/previous/Atm.dta: No space left on device"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s;
    testing::ScriptedOps ops;
    int seen = 0;
    ops.fault = [&](std::string_view op, int) {
      // `seen` counts only calls with the chosen name, since `&&` stops at any other. The first
      // fails with the given error; 0 lets the rest through.
      return op == c.failingOp && ++seen == 1 ? c.error : 0;
    };
    s.ctx.files = &ops;
    s.start();
    s.play("12345{Enter}");
    const std::string before = s.screen();
    s.keys("{Esc}y");
    s.backend.pushAction([&] {
      std::string shown;
      for (int row = 13; row <= 14; ++row) {
        std::string line = s.text(row, 21, 46);
        line.erase(0, line.find_first_not_of(' '));
        line.erase(line.find_last_not_of(' ') + 1);
        shown += (shown.empty() ? "" : " ") + line;
      }
      EXPECT_EQ(shown, c.message) << s.screen();
      EXPECT_EQ(s.text(12, 25, 38), "Are you sure you want to QUIT    (Y/N)");
      EXPECT_FALSE(s.ctx.quit);
    });
    s.play("n");
    EXPECT_EQ(s.screen(), before);
  }
}

} // namespace
} // namespace pelkora
