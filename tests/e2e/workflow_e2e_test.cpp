// Whole pieces of work in the real program, as a user types them in a real
// terminal: the screen is read back from tmux, the files from the disk.

#include "e2e/tmux_session.h"

#include <fstream>
#include <map>
#include <sstream>

namespace pelkora::e2e {
namespace {

const std::vector<std::string> kProgram = {PELKORA_BINARY};

std::string readFile(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeFile(const std::filesystem::path &path, const std::string &bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Esc alone, then Y once the question is up; the program must end well.
void quitWithYes(TmuxSession &tmux) {
  const auto end = quitAnswering(tmux, "y");
  ASSERT_TRUE(end) << tmux.capture();
  EXPECT_EQ(end->status, 0);
}

TEST(WorkflowE2eTest, TypicalRunOfKeysAddsACheck) {
  PELKORA_REQUIRE_TMUX();
  ScratchDir dir;
  TmuxSession tmux(dir.path(), kProgram);
  ASSERT_TRUE(openMainScreen(tmux));
  tmux.sendKeys({"1", "2", "5", "0", "0"});
  ASSERT_TRUE(tmux.waitForText("125.00")) << tmux.capture();
  EXPECT_EQ(textAt(tmux.cells(), 4, 25, 9), "   125.00");
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitForText(" 101")) << tmux.capture();
  EXPECT_EQ(textAt(tmux.cells(), 5, 20, 4), " 101");
  quitWithYes(tmux);
  // Nothing ticked: the statement balance is still 0.
  EXPECT_EQ(readFile(dir.path() / "Checks.dta"),
            "\" 101\"\r\n\"      .00\"\r\n\" 100\",\"   125.00\"\r\n");
}

TEST(WorkflowE2eTest, FortyFiveChecksPageInsertAndDelete) {
  PELKORA_REQUIRE_TMUX();
  ScratchDir dir;
  std::string checks = "\" 146\"\r\n\" 5,000.00\"\r\n";
  for (int i = 0; i < 45; ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "\" %d\",\"    %2d.00\"\r\n", 101 + i, i + 1);
    checks += line;
  }
  writeFile(dir.path() / "Checks.dta", checks);
  TmuxSession tmux(dir.path(), kProgram);
  ASSERT_TRUE(openMainScreen(tmux));
  EXPECT_EQ(textAt(tmux.cells(), 2, 22, 7), "Page  2");
  EXPECT_EQ(textAt(tmux.cells(), 8, 20, 14), " 145     45.00");
  EXPECT_EQ(textAt(tmux.cells(), 9, 20, 4), " 146");

  tmux.sendKeys({"PPage"});
  ASSERT_TRUE(tmux.waitForText("Page  1")) << tmux.capture();
  EXPECT_EQ(textAt(tmux.cells(), 9, 20, 14), " 106      6.00");
  EXPECT_EQ(textAt(tmux.cells(), 23, 39, 14), " 140     40.00");

  // A check forgotten last month goes in before number 106.
  tmux.sendKeys({"IC"});
  tmux.sendKeys({"9", "9", "9", "Right", "7", "7", "7", "Enter"});
  ASSERT_TRUE(tmux.waitForText("7.77")) << tmux.capture();
  EXPECT_EQ(textAt(tmux.cells(), 9, 20, 14), " 999      7.77");
  EXPECT_EQ(textAt(tmux.cells(), 10, 20, 14), " 106      6.00");
  // And check 106 was a mistake.
  tmux.sendKeys({"DC"});
  ASSERT_TRUE(tmux.waitForText(" 107      7.00")) << tmux.capture();
  EXPECT_EQ(textAt(tmux.cells(), 10, 20, 14), " 107      7.00");

  tmux.sendKeys({"NPage"});
  ASSERT_TRUE(tmux.waitForText("Page  2")) << tmux.capture();
  EXPECT_EQ(textAt(tmux.cells(), 4, 20, 14), " 141     41.00");
  quitWithYes(tmux);

  std::string expected = "\" 146\"\r\n\" 5,000.00\"\r\n";
  for (int i = 0; i < 45; ++i) {
    char line[64];
    if (i == 5)
      std::snprintf(line, sizeof line, "\" 999\",\"     7.77\"\r\n");
    else
      std::snprintf(line, sizeof line, "\" %d\",\"    %2d.00\"\r\n", 101 + i, i + 1);
    expected += line;
  }
  // The statement balance: no check ticked, so the previous balance stays.
  EXPECT_EQ(readFile(dir.path() / "Checks.dta"), expected);
}

TEST(WorkflowE2eTest, OneWholeMonth) {
  PELKORA_REQUIRE_TMUX();
  ScratchDir dir;
  writeFile(dir.path() / "Checks.dta", "\" 201\"\r\n\" 1,000.00\"\r\n");
  {
    TmuxSession tmux(dir.path(), kProgram);
    ASSERT_TRUE(openMainScreen(tmux));
    // Three checks, two ATM withdrawals, one deposit.
    tmux.sendKeys({"1", "0", "0", "0", "0", "Enter", "5", "0", "0", "0", "Enter", "2", "5", "0",
                   "0", "Enter"});
    tmux.sendKeys({"F2", "4", "0", "0", "0", "Enter", "2", "0", "0", "0", "Enter"});
    tmux.sendKeys({"F3", "2", "0", "0", "0", "0", "Enter"});
    // The statement shows checks 201 and 203, the first withdrawal and the
    // deposit.
    tmux.sendKeys({"F4", "y", "n", "y", "F5", "y", "n", "F6", "y"});
    // A service charge of 5.00.
    tmux.sendKeys({"F7", "5", "0", "0", "Enter"});
    tmux.sendKeys({"F9"});
    ASSERT_TRUE(tmux.waitForText("S U M M A R Y")) << tmux.capture();
    // Checkbook: 1000 - 175 - 60 - 5 + 200 = 960; statement: 1000 - 125 - 40
    // - 5 + 200 = 1030.
    EXPECT_EQ(textAt(tmux.cells(), 7, 33, 31), "  3 checks  . . . .      175.00");
    EXPECT_EQ(textAt(tmux.cells(), 12, 33, 31), "  2 checks  . . . .      125.00");
    EXPECT_EQ(textAt(tmux.cells(), 16, 33, 31), "  1 others  . . . .        5.00");
    EXPECT_EQ(textAt(tmux.cells(), 20, 55, 9), "   960.00");
    EXPECT_EQ(textAt(tmux.cells(), 21, 55, 9), " 1,030.00");
    tmux.sendKeys({"Escape"});
    ASSERT_TRUE(tmux.waitForNoText("S U M M A R Y")) << tmux.capture();
    quitWithYes(tmux);
  }
  EXPECT_EQ(readFile(dir.path() / "Checks.dta"),
            "\" 204\"\r\n\" 1,030.00\"\r\n\" 202\",\"    50.00\"\r\n");
  EXPECT_EQ(readFile(dir.path() / "Atm.dta"), "\"    20.00\"\r\n");
  EXPECT_EQ(readFile(dir.path() / "Dep.dta"), "");

  // Next month the statement balance is the previous balance.
  TmuxSession tmux(dir.path(), kProgram);
  ASSERT_TRUE(openMainScreen(tmux));
  tmux.sendKeys({"F7"});
  ASSERT_TRUE(tmux.waitForText("Previous Balance")) << tmux.capture();
  EXPECT_EQ(textAt(tmux.cells(), 13, 60, 9), " 1,030.00");
  EXPECT_EQ(textAt(tmux.cells(), 7, 60, 9), "         ") << "charges are not kept";
}

} // namespace
} // namespace pelkora::e2e

namespace pelkora::e2e {
namespace {

TEST(WorkflowE2eTest, ArgumentsAndASecondCopy) {
  PELKORA_REQUIRE_TMUX();
  EXPECT_EQ(runCommand({PELKORA_BINARY, "--version"}).status, 0);
  const CommandResult help = runCommand({PELKORA_BINARY, "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.output.find("Usage"), std::string::npos);
  const CommandResult bad = runCommand({PELKORA_BINARY, "--colour"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.output.find("Usage"), std::string::npos);

  ScratchDir dir;
  TmuxSession first(dir.path(), kProgram);
  ASSERT_TRUE(first.started()) << first.error();
  ASSERT_TRUE(first.waitForText("P E L K O R A")) << first.capture();
  const CommandResult second = runCommand({"sh", "-c", "cd \"$1\" && exec \"$2\" </dev/null", "sh",
                                           dir.path().string(), PELKORA_BINARY});
  EXPECT_EQ(second.status, 1);
  EXPECT_NE(second.output.find("already running"), std::string::npos) << second.output;
  EXPECT_EQ(std::count(second.output.begin(), second.output.end(), '\n'), 1) << "one line";
}

// A month reconciled in the real program, then undone and redone with
// `pelkora --undo` answering on the terminal.
TEST(WorkflowE2eTest, ReconcileQuitUndoAndRedo) {
  PELKORA_REQUIRE_TMUX();
  ScratchDir dir;
  const std::string month = "\" 103\"\r\n\"   300.00\"\r\n\" 101\",\"    25.00\"\r\n"
                            "\" 102\",\"    50.00\"\r\n";
  writeFile(dir.path() / "Checks.dta", month);
  {
    TmuxSession tmux(dir.path(), kProgram);
    ASSERT_TRUE(openMainScreen(tmux));
    tmux.sendKeys({"F4", "y"});
    quitWithYes(tmux);
  }
  const std::string reconciled = "\" 103\"\r\n\"   275.00\"\r\n\" 102\",\"    50.00\"\r\n";
  ASSERT_EQ(readFile(dir.path() / "Checks.dta"), reconciled);
  EXPECT_NE(
      readFile(dir.path() / "Reconciled.txt").find("  Check 101                        25.00\r\n"),
      std::string::npos);

  const std::vector<std::string> undo = {PELKORA_BINARY, "--undo"};
  for (const std::string &expected : {month, reconciled}) {
    TmuxSession tmux(dir.path(), undo);
    ASSERT_TRUE(tmux.started()) << tmux.error();
    ASSERT_TRUE(tmux.waitForText("Undo the last save? (y/n)")) << tmux.capture();
    tmux.sendKeys({"y", "Enter"});
    const auto end = tmux.waitForExit();
    ASSERT_TRUE(end) << tmux.capture();
    EXPECT_EQ(end->status, 0);
    EXPECT_EQ(readFile(dir.path() / "Checks.dta"), expected);
  }
}

// Every file under a directory, by its path inside it, with its bytes.
std::map<std::string, std::string> everyFile(const std::filesystem::path &dir) {
  std::map<std::string, std::string> files;
  for (const auto &entry : std::filesystem::recursive_directory_iterator(dir))
    files[std::filesystem::relative(entry.path(), dir).string()] =
        entry.is_regular_file() ? readFile(entry.path()) : "(a directory)";
  return files;
}

// The account's directory moved aside during the run, and another made at
// its old path: the work and its save stay with the directory the run
// started in, wherever it now is, and the new one is never written.
TEST(WorkflowE2eTest, ADirectoryMovedDuringTheRunKeepsItsSave) {
  PELKORA_REQUIRE_TMUX();
  ScratchDir root;
  const std::filesystem::path account = root.path() / "money";
  const std::filesystem::path moved = root.path() / "money.old";
  std::filesystem::create_directory(account);
  writeFile(account / "Checks.dta", "\" 103\"\r\n\"   300.00\"\r\n\" 101\",\"    25.00\"\r\n"
                                    "\" 102\",\"    50.00\"\r\n");
  TmuxSession tmux(root.path(), {PELKORA_BINARY, "money"});
  ASSERT_TRUE(openMainScreen(tmux));
  tmux.sendKeys({"F4", "y"});
  std::filesystem::rename(account, moved);
  std::filesystem::create_directory(account);
  const std::string someoneElses = "\" 501\"\r\n\"    10.00\"\r\n";
  writeFile(account / "Checks.dta", someoneElses);
  quitWithYes(tmux);
  EXPECT_EQ(readFile(moved / "Checks.dta"),
            "\" 103\"\r\n\"   275.00\"\r\n\" 102\",\"    50.00\"\r\n");
  EXPECT_NE(readFile(moved / "Reconciled.txt").find("Check 101"), std::string::npos);
  EXPECT_EQ(everyFile(account), (std::map<std::string, std::string>{{"Checks.dta", someoneElses}}))
      << "the directory at the old path is not the run's";
}

// Starting only to look, at the summary too, and quitting with Y leaves the
// account as it was, the history and the kept set included: the undo still
// takes back the last real save.
TEST(WorkflowE2eTest, ALookOnlyQuitLeavesEveryFileAndTheUndo) {
  PELKORA_REQUIRE_TMUX();
  ScratchDir dir;
  const std::string month = "\" 103\"\r\n\"   300.00\"\r\n\" 101\",\"    25.00\"\r\n"
                            "\" 102\",\"    50.00\"\r\n";
  writeFile(dir.path() / "Checks.dta", month);
  {
    TmuxSession tmux(dir.path(), kProgram);
    ASSERT_TRUE(tmux.started()) << tmux.error();
    ASSERT_TRUE(openMainScreen(tmux));
    tmux.sendKeys({"F4", "y"});
    quitWithYes(tmux);
  }
  const auto saved = everyFile(dir.path());
  ASSERT_TRUE(saved.count("Reconciled.txt") == 1 &&
              saved.count(".pelkora/previous/Checks.dta") == 1);
  {
    TmuxSession tmux(dir.path(), kProgram);
    ASSERT_TRUE(tmux.started()) << tmux.error();
    ASSERT_TRUE(openMainScreen(tmux));
    tmux.sendKeys({"F9"});
    ASSERT_TRUE(tmux.waitForText("Statement balance")) << tmux.capture();
    tmux.sendKeys({"Escape"});
    ASSERT_TRUE(tmux.waitForNoText("Statement balance")) << tmux.capture();
    quitWithYes(tmux);
  }
  EXPECT_EQ(everyFile(dir.path()), saved);

  TmuxSession undo(dir.path(), {PELKORA_BINARY, "--undo"});
  ASSERT_TRUE(undo.started()) << undo.error();
  ASSERT_TRUE(undo.waitForText("Undo the last save? (y/n)")) << undo.capture();
  undo.sendKeys({"y", "Enter"});
  const auto end = undo.waitForExit();
  ASSERT_TRUE(end) << undo.capture();
  EXPECT_EQ(end->status, 0);
  EXPECT_EQ(readFile(dir.path() / "Checks.dta"), month);
}

} // namespace
} // namespace pelkora::e2e
