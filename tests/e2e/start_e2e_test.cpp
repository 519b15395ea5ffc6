// The start in a terminal that cannot show the screen yet: the notice, Esc
// to leave, nothing written until the run has really begun.

#include "e2e/tmux_session.h"

#include <filesystem>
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

} // namespace
} // namespace pelkora::e2e
