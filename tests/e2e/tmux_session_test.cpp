// The harness itself, on programs simpler than Pelkora.

#include "e2e/tmux_session.h"

namespace pelkora::e2e {
namespace {

TEST(TmuxSessionTest, SendsExactBytesAndReportsTheEnd) {
  PELKORA_REQUIRE_TMUX();
  ScratchDir dir;
  // Raw mode hands each byte to dd at once and unchanged, and echo is off so the pane shows only
  // od's dump. Restoring the saved settings is what lets the wrapper report the modes as the same.
  TmuxSession tmux(dir.path(), {"sh", "-c",
                                "old=$(stty -g); stty raw -echo; echo READY; "
                                "dd bs=1 count=7 2>/dev/null | od -An -tx1; stty \"$old\""});
  ASSERT_TRUE(tmux.started()) << tmux.error();
  // READY is printed after stty, so no byte arrives while the terminal is still in line mode.
  ASSERT_TRUE(tmux.waitForText("READY"));
  // Esc and a sequence with no delay between them, and a byte no key name has.
  tmux.sendBytes("\033[1;5P\xb1");
  // dd stops after exactly these seven bytes, which ends the pipeline.
  ASSERT_TRUE(tmux.waitForText("1b 5b 31 3b 35 50 b1")) << tmux.capture();
  const auto end = tmux.waitForExit();
  ASSERT_TRUE(end);
  EXPECT_EQ(end->status, 0);
  EXPECT_TRUE(end->modesRestored);
  EXPECT_EQ(tmux.format("#{window_width}x#{window_height}"), "80x25");
}

TEST(TmuxSessionTest, NoticesATerminalLeftBroken) {
  PELKORA_REQUIRE_TMUX();
  ScratchDir dir;
  // Raw mode is left on, so the wrapper's two stty readings differ.
  TmuxSession tmux(dir.path(), {"sh", "-c", "stty raw; printf '\\033[?1049h\\033[?25l'; exit 3"});
  ASSERT_TRUE(tmux.started()) << tmux.error();
  const auto end = tmux.waitForExit();
  ASSERT_TRUE(end);
  EXPECT_EQ(end->status, 3);
  EXPECT_FALSE(end->modesRestored);
  // Still readable after the exit because the wrapper sleeps on and keeps the pane's state.
  EXPECT_TRUE(tmux.modes().alternateScreen);
  EXPECT_FALSE(tmux.modes().cursorVisible);
}

TEST(TmuxSessionTest, ChosenTerminalTypeAndLocaleReachTheProgram) {
  PELKORA_REQUIRE_TMUX();
  ScratchDir dir;
  TmuxSession tmux(dir.path(), {"sh", "-c", "echo \"type=$TERM locale=$LC_ALL\"; pwd"},
                   SessionOptions{.term = "rxvt-unicode-256color", .locale = "C"});
  ASSERT_TRUE(tmux.started()) << tmux.error();
  // Once the exit report shows, both output lines are already on the pane.
  ASSERT_TRUE(tmux.waitForExit());
  EXPECT_NE(tmux.capture().find("type=rxvt-unicode-256color locale=C"), std::string::npos);
  EXPECT_NE(tmux.capture().find(dir.path().filename().string()), std::string::npos);
}

} // namespace
} // namespace pelkora::e2e
