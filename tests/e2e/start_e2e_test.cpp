// The start and the end of a run in a real terminal: the notice of a
// terminal that cannot show the screen yet, Esc to leave, nothing written
// until the run has really begun; a start refused for what would stop
// every save; the line about a damaged file once the terminal is back.

#include "e2e/tmux_session.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace pelkora::e2e {
namespace {

const std::vector<std::string> kProgram = {PELKORA_BINARY};

// 80x24: the size most terminals open at.
const SessionOptions kOneRowShort{.rows = 24};

TEST(StartE2eTest, SizeNoticeSaysHowToGoOnAndEscLeavesWithoutAFile) {
  PELKORA_REQUIRE_TMUX();
  ScratchDir dir;
  TmuxSession tmux(dir.path(), kProgram, kOneRowShort);
  ASSERT_TRUE(tmux.started()) << tmux.error();
  ASSERT_TRUE(tmux.waitForText("Pelkora needs 80x25; this terminal is 80x24.")) << tmux.capture();
  EXPECT_TRUE(tmux.waitForText("Enlarge the window to 80x25 to go on."));
  EXPECT_TRUE(tmux.waitForText("Press Esc to leave."));
  tmux.sendBytes("x\r5"); // not Esc: nothing happens
  EXPECT_FALSE(tmux.waitForExit(300ms));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

  tmux.sendKeys({"Escape"});
  const auto end = tmux.waitForExit();
  ASSERT_TRUE(end) << tmux.capture();
  EXPECT_EQ(end->status, 1);
  EXPECT_TRUE(end->modesRestored);
  EXPECT_NE(tmux.capture().find("pelkora: the terminal is 80x24"), std::string::npos)
      << tmux.capture();
  EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "no data file before the screen fits";
}

// Where the notice does not fit whole, how to leave is the part kept.
TEST(StartE2eTest, ATinyTerminalStillSaysEscLeaves) {
  PELKORA_REQUIRE_TMUX();
  ScratchDir dir;
  TmuxSession tmux(dir.path(), kProgram, {.columns = 20, .rows = 3});
  ASSERT_TRUE(tmux.started()) << tmux.error();
  ASSERT_TRUE(tmux.waitForText("Press Esc to leave.")) << tmux.capture();
  EXPECT_NE(tmux.capture().find("Pelkora needs"), std::string::npos) << tmux.capture();
  tmux.sendKeys({"Escape"});
  const auto end = tmux.waitForExit();
  ASSERT_TRUE(end) << tmux.capture();
  EXPECT_EQ(end->status, 1);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(StartE2eTest, StartGoesOnOnceTheTerminalIsLargeEnough) {
  PELKORA_REQUIRE_TMUX();
  ScratchDir dir;
  TmuxSession tmux(dir.path(), kProgram, kOneRowShort);
  ASSERT_TRUE(tmux.started()) << tmux.error();
  ASSERT_TRUE(tmux.waitForText("Pelkora needs 80x25")) << tmux.capture();
  tmux.resize(80, 25);
  ASSERT_TRUE(openMainScreen(tmux));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "Checks.dta"));
  const auto end = quitAnswering(tmux, "y");
  ASSERT_TRUE(end) << tmux.capture();
  EXPECT_EQ(end->status, 0);
}

std::string contentOf(const std::filesystem::path &file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A new account's directory named on the command line is made only once the
// run can start: Esc at the size notice leaves none behind, as a wrong TERM
// does; a window made large enough goes on into it, and the line saying it
// was made waits until the terminal is given back.
TEST(StartE2eTest, ANewAccountsDirectoryIsMadeOnlyOnceTheScreenFits) {
  PELKORA_REQUIRE_TMUX();
  namespace fs = std::filesystem;
  for (const bool enlarged : {false, true}) {
    SCOPED_TRACE(enlarged ? "the window enlarged" : "Esc at the notice");
    ScratchDir dir;
    const fs::path account = dir.path() / "accounts" / "household";
    TmuxSession tmux(dir.path(),
                     {"sh", "-c", "exec \"$0\" accounts/household 2>notes.txt", PELKORA_BINARY},
                     kOneRowShort);
    ASSERT_TRUE(tmux.started()) << tmux.error();
    ASSERT_TRUE(tmux.waitForText("Press Esc to leave.")) << tmux.capture();
    EXPECT_FALSE(fs::exists(dir.path() / "accounts")) << "made while the notice is up";
    if (enlarged) {
      tmux.resize(80, 25);
      ASSERT_TRUE(openMainScreen(tmux));
      EXPECT_TRUE(fs::exists(account / "Checks.dta"));
      EXPECT_EQ(contentOf(dir.path() / "notes.txt"), "") << "nothing said while the screen is up";
      const auto end = quitAnswering(tmux, "y");
      ASSERT_TRUE(end) << tmux.capture();
      EXPECT_EQ(end->status, 0);
      EXPECT_EQ(contentOf(dir.path() / "notes.txt"),
                "pelkora: making the directory 'accounts/household' for a new account\n");
    } else {
      tmux.sendKeys({"Escape"});
      const auto end = tmux.waitForExit();
      ASSERT_TRUE(end) << tmux.capture();
      EXPECT_EQ(end->status, 1);
      EXPECT_FALSE(fs::exists(dir.path() / "accounts")) << "left behind by Esc at the notice";
      EXPECT_EQ(contentOf(dir.path() / "notes.txt"),
                "pelkora: the terminal is 80x24; Pelkora needs 80x25 and was left at the notice\n");
    }
  }
}

// Something that would make every save fail stops the start with one line
// on standard error before the terminal is touched: nobody types a month
// that cannot be saved, and no file is made.
TEST(StartE2eTest, EachObstacleToEverySaveIsRefusedBeforeTheTerminal) {
  PELKORA_REQUIRE_TMUX();
  namespace fs = std::filesystem;
  const struct {
    const char *name;
    void (*plant)(const fs::path &account);
    const char *words;
  } cases[] = {
      {"the journal a folder",
       [](const fs::path &a) { fs::create_directory(a / ".pelkora-journal"); },
       ".pelkora-journal: a folder stands where the save writes its journal"},
      {"the history a FIFO",
       [](const fs::path &a) { ASSERT_EQ(::mkfifo((a / "Reconciled.txt").c_str(), 0600), 0); },
       "Reconciled.txt: not a regular file"},
      {"the history a folder",
       [](const fs::path &a) { fs::create_directory(a / "Reconciled.txt"); },
       "Reconciled.txt: not a regular file"},
      {".pelkora a file", [](const fs::path &a) { std::ofstream(a / ".pelkora") << "mine\n"; },
       ".pelkora: Not a directory"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const fs::path account = dir.path() / "account";
    fs::create_directory(account);
    c.plant(account);
    TmuxSession tmux(dir.path(), {"sh", "-c", "exec \"$0\" account 2>refusal.txt", PELKORA_BINARY});
    ASSERT_TRUE(tmux.started()) << tmux.error();
    const auto end = tmux.waitForExit();
    ASSERT_TRUE(end) << tmux.capture();
    EXPECT_EQ(end->status, 1);
    EXPECT_TRUE(end->modesRestored);
    EXPECT_EQ(contentOf(dir.path() / "refusal.txt"),
              std::string("pelkora: every save here would fail: ") + c.words +
                  "; move it out of the way and start again\n");
    const std::string screen = tmux.capture();
    EXPECT_EQ(screen.substr(0, screen.find_first_not_of(" \n")).size(), screen.find("[e2e exited "))
        << "nothing drawn before the program ended:\n"
        << screen;
    EXPECT_FALSE(fs::exists(account / "Checks.dta")) << "no file made";
  }
}

// A damaged file is copied by the save that replaces it, and once the
// terminal is given back a line on standard error says which file, from
// which line, and where the copy is.
TEST(StartE2eTest, ADamagedFileIsNamedOnStandardErrorAfterTheQuit) {
  PELKORA_REQUIRE_TMUX();
  namespace fs = std::filesystem;
  ScratchDir dir;
  const std::string damaged =
      std::string("\" 104\"\r\n\"   500.00\"\r\n\" 101\",\"    25.00\"\r\n") +
      "\x1a\" 102\",\"   100.00\"\r\n";
  std::ofstream(dir.path() / "Checks.dta", std::ios::binary) << damaged;
  TmuxSession tmux(dir.path(), {"sh", "-c", "exec \"$0\" 2>notes.txt", PELKORA_BINARY});
  ASSERT_TRUE(openMainScreen(tmux));
  EXPECT_EQ(contentOf(dir.path() / "notes.txt"), "") << "nothing said while the screen is up";
  const auto end = quitAnswering(tmux, "y");
  ASSERT_TRUE(end) << tmux.capture();
  EXPECT_EQ(end->status, 0);
  EXPECT_TRUE(end->modesRestored);

  std::vector<fs::path> copies;
  for (const auto &entry : fs::directory_iterator(dir.path() / ".pelkora/damaged"))
    copies.push_back(entry.path());
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(contentOf(copies[0]), damaged);
  EXPECT_EQ(contentOf(dir.path() / "notes.txt"),
            "pelkora: Checks.dta was damaged from line 4 on and could not be read whole; the "
            "file as it was is kept in .pelkora/damaged/" +
                copies[0].filename().string() + "\n");
}

} // namespace
} // namespace pelkora::e2e
