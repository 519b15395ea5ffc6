// The quit against what other programs did to the directory during the run:
// a data file changed is not written over unasked, and whatever stands at a
// name of the session's own is cleared rather than stopping every save.

#include "session/session_file.h"
#include "shell/session_hooks.h"
#include "storage/data_files.h"
#include "support/scenario.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace pelkora {
namespace {

namespace fs = std::filesystem;
using testing::Scenario;

// A month on disk: two checks and an ATM withdrawal, 500.00 carried.
void writeMonth(const testing::TempDir &dir) {
  dir.write(kChecksFile, "\" 103\"\r\n\"   500.00\"\r\n\" 101\",\"    25.00\"\r\n"
                         "\" 102\",\"   100.00\"\r\n");
  dir.write(kAtmFile, "\"    40.00\"\r\n");
  dir.write(kDepositFile, "");
  dir.write(kConfigFile, "7,0,3,11\r\n");
}

// What another program leaves in Checks.dta while the run goes on.
constexpr const char *kTheirChecks = "\" 200\"\r\n\"   900.00\"\r\n\" 199\",\"    10.00\"\r\n";

std::string boxLine(const Scenario &s, int row) {
  std::string line = s.text(row, 21, 46);
  line.erase(0, line.find_first_not_of(' '));
  line.erase(line.find_last_not_of(' ') + 1);
  return line;
}

TEST(QuitTest, AFileAnotherProgramChangedIsReplacedOnlyAfterAYes) {
  Scenario s;
  writeMonth(s.dir);
  s.start();
  s.play("{F4}Y");
  s.dir.write(kChecksFile, kTheirChecks);
  const std::string lists = s.screen();

  // The box is looked at between keys; each look counts, so that a run
  // that ended early cannot pass unlooked at.
  int looked = 0;
  s.keys("{Esc}y");
  s.backend.pushAction([&] {
    ++looked;
    EXPECT_FALSE(s.ctx.quit);
    EXPECT_EQ(s.text(12, 25, 38), "Replace it?                      (Y/N)");
    EXPECT_EQ(boxLine(s, 13) + " " + boxLine(s, 14) + " " + boxLine(s, 15),
              "Checks.dta was changed by another program since the start. Its copy will be "
              "kept for pelkora --undo.");
    EXPECT_EQ(s.beeps(), 1);
    EXPECT_EQ(s.dir.read(kChecksFile), kTheirChecks) << "nothing written before the answer";
    EXPECT_FALSE(s.dir.exists(kHistoryFile));
  });
  // Any key but Y and N is refused; N goes back to the lists as they were.
  s.keys("x{F1}n");
  s.backend.pushAction([&] {
    ++looked;
    EXPECT_EQ(s.beeps(), 3);
    EXPECT_FALSE(s.ctx.quit);
    EXPECT_EQ(s.screen(), lists);
    EXPECT_EQ(s.dir.read(kChecksFile), kTheirChecks);
  });
  // Asked again at the next quit; Y replaces it, and their copy is kept.
  s.keys("{Esc}y");
  s.backend.pushAction([&] {
    ++looked;
    EXPECT_FALSE(s.ctx.quit);
    EXPECT_EQ(s.text(12, 25, 38), "Replace it?                      (Y/N)");
  });
  s.play("y");
  EXPECT_EQ(looked, 3);
  ASSERT_TRUE(s.ctx.quit);
  EXPECT_EQ(s.dir.read(std::string(kPreviousFolder) + "/" + kChecksFile), kTheirChecks);
  EXPECT_EQ(s.dir.read(kChecksFile), "\" 103\"\r\n\"   475.00\"\r\n\" 102\",\"   100.00\"\r\n");
  EXPECT_NE(s.dir.read(kHistoryFile).find("Check 101"), std::string::npos);
}

TEST(QuitTest, FilesLeftAsTheRunReadThemAreSavedWithoutAQuestion) {
  Scenario s;
  writeMonth(s.dir);
  s.start();
  s.play("{F4}Y");
  // Written again with the same bytes, and one removed: nothing of another
  // program's would be lost.
  s.dir.write(kChecksFile, s.dir.read(kChecksFile));
  fs::remove(s.dir.path() / kDepositFile);
  s.play("{Esc}y");
  ASSERT_TRUE(s.ctx.quit);
  EXPECT_EQ(s.beeps(), 0);
  EXPECT_EQ(s.dir.read(kDepositFile), "");
}

// The session's names are the program's own: a folder put at one of them
// during the run is cleared by the next write there, or by the save,
// instead of stopping both.
TEST(QuitTest, WhatStandsAtTheSessionsNamesIsClearedNotInTheWay) {
  const struct {
    const char *name;
    const char *blocked;
    const char *before;     // keys typed before the name is blocked
    const char *typedAfter; // keys typed once the name is blocked
  } cases[] = {
      {"the session file made a folder before the quit", kSessionFile, "{F4}Y", ""},
      {"the session file made a folder, then a change", kSessionFile, "{F4}Y", "{F1}500{Enter}"},
      {"a folder at the session file's temporary name", ".pelkora/.session.pelkora-new", "",
       "{F4}Y"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s;
    writeMonth(s.dir);
    s.start();
    s.play(c.before);
    fs::create_directories(s.dir.path() / ".pelkora");
    fs::remove(s.dir.path() / c.blocked);
    fs::create_directories(s.dir.path() / c.blocked / "inside");
    s.dir.write(std::string(c.blocked) + "/inside/file", "someone's");
    s.play(c.typedAfter);
    bool looked = false;
    s.keys("{Esc}");
    s.backend.pushAction([&] {
      looked = true;
      EXPECT_EQ(boxLine(s, 11), "") << "the work is protected: " << s.screen();
    });
    s.play("y");
    EXPECT_TRUE(looked);
    ASSERT_TRUE(s.ctx.quit) << s.screen();
    EXPECT_EQ(s.beeps(), 0);
    EXPECT_NE(s.dir.read(kHistoryFile).find("Check 101"), std::string::npos);
    EXPECT_FALSE(s.dir.exists(c.blocked));
    EXPECT_FALSE(s.dir.exists(kSessionFile));
  }
}

// A session file taken away during the run: the pause's flush writes it
// anew, so that the work is on disk again.
TEST(QuitTest, ASessionFileTakenAwayIsWrittenAnewAtThePause) {
  Scenario s;
  writeMonth(s.dir);
  s.start();
  s.play("{F4}Y");
  fs::remove(s.dir.path() / kSessionFile);
  s.play("Y");
  EXPECT_FALSE(s.dir.exists(kSessionFile));
  s.backend.pushPause();
  s.run();
  ASSERT_TRUE(s.dir.exists(kSessionFile));
  EXPECT_EQ(parseSession(s.dir.read(kSessionFile)).part, sessionNow(s.ctx));
}

} // namespace
} // namespace pelkora
