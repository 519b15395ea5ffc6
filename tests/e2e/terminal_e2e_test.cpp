// The real program in a real terminal: tmux at 80x25, driven as a user would.

#include "e2e/tmux_session.h"

#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>

namespace pelkora::e2e {
namespace {

const std::vector<std::string> kProgram = {PELKORA_BINARY};

bool fileExists(const std::filesystem::path &dir, const char *name) {
  return std::filesystem::exists(dir / name);
}

void expectTerminalGivenBack(const TmuxSession &tmux, const ProgramEnd &end) {
  EXPECT_TRUE(end.modesRestored) << "stty settings differ after the run";
  const PaneModes m = tmux.modes();
  EXPECT_FALSE(m.alternateScreen);
  EXPECT_TRUE(m.cursorVisible);
  EXPECT_FALSE(m.keypadCursor);
  EXPECT_FALSE(m.keypad);
}

TEST(TerminalE2eTest, FirstRunTitleMainScreenAndQuit) {
  PELKORA_REQUIRE_TMUX();
  ScratchDir dir;
  TmuxSession tmux(dir.path(), kProgram);
  ASSERT_TRUE(tmux.started()) << tmux.error();

  ASSERT_TRUE(tmux.waitForText("P E L K O R A")) << tmux.capture();
  {
    const std::string title = tmux.capture();
    EXPECT_NE(title.find("\u2588"), std::string::npos) << "full block\n" << title;
    EXPECT_NE(title.find("\u2591"), std::string::npos) << "light shade\n" << title;
  }

  tmux.sendKeys({"x"});
  ASSERT_TRUE(tmux.waitForText("Checks")) << tmux.capture();
  const auto screen = tmux.cells();
  EXPECT_EQ(textAt(screen, 2, 22, 7), "Page  1");
  EXPECT_EQ(textAt(screen, 4, 20, 4), " 100");
  EXPECT_EQ(countOf(screen, 25, 1, 80, U'\u2588'), 80) << "row 25: full blocks";
  EXPECT_EQ(countOf(screen, 5, 2, 15, U'\u2580'), 14) << "menu separator: upper half blocks";
  EXPECT_EQ(cellAt(screen, 5, 16).ch, U'\u258C') << "left half block";
  EXPECT_EQ(cellAt(screen, 2, 80).ch, U'\u2590') << "right half block";
  EXPECT_EQ(countOf(screen, 20, 2, 15, U'\u2592'), 14) << "medium shade";

  // Esc alone, then the answer once the question is up.
  const auto end = quitAnswering(tmux, "y");
  ASSERT_TRUE(end) << tmux.capture();
  EXPECT_EQ(end->status, 0);
  expectTerminalGivenBack(tmux, *end);
}

TEST(TerminalE2eTest, FirstRunLeavesTheFourDataFiles) {
  PELKORA_REQUIRE_TMUX();
  ScratchDir dir;
  TmuxSession tmux(dir.path(), kProgram);
  ASSERT_TRUE(openMainScreen(tmux));
  const auto end = quitAnswering(tmux, "Y");
  ASSERT_TRUE(end) << tmux.capture();
  EXPECT_EQ(end->status, 0);
  for (const char *name : {"Checks.dta", "Atm.dta", "Dep.dta", "Pelk.cfg"})
    EXPECT_TRUE(fileExists(dir.path(), name)) << name;
}

// Each terminal type shows the glyphs and colours and gets its terminal back.
TEST(TerminalE2eTest, EveryTerminalTypeShowsTheScreenAndIsRestored) {
  PELKORA_REQUIRE_TMUX();
  struct Case {
    const char *term;
    bool sixteenColours;
  } const kCases[] = {
      {"tmux-256color", true},  {"screen", false},
      {"xterm-256color", true}, {"rxvt-unicode-256color", true},
      {"linux", false},         {"xterm", false},
      {"ansi", false},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.term);
    ScratchDir dir;
    TmuxSession tmux(dir.path(), kProgram, SessionOptions{.term = c.term});
    ASSERT_TRUE(openMainScreen(tmux));
    const auto screen = tmux.cells();
    EXPECT_EQ(countOf(screen, 25, 1, 80, U'\u2588'), 80);
    EXPECT_EQ(countOf(screen, 20, 2, 15, U'\u2592'), 14);
    // Frame colours (border 11 on background 7), text colours (0 on 7), the
    // field highlight (blinking text on cursor colour 3) of the start values.
    expectColours(cellAt(screen, 4, 2), {11, 7}, c.sixteenColours);
    expectColours(cellAt(screen, 3, 23), {0, 7}, c.sixteenColours);
    expectColours(cellAt(screen, 4, 25), {0, 3}, c.sixteenColours);
    EXPECT_TRUE(cellAt(screen, 4, 25).blink);
    EXPECT_FALSE(cellAt(screen, 3, 23).blink);

    tmux.sendBytes("\033");
    ASSERT_TRUE(tmux.waitForText("Are you sure you want to QUIT")) << tmux.capture();
    tmux.sendBytes("Y");
    const auto end = tmux.waitForExit();
    ASSERT_TRUE(end) << tmux.capture();
    EXPECT_EQ(end->status, 0);
    expectTerminalGivenBack(tmux, *end);
  }
}

// Escape sequences no key of the loop uses, and keys with Alt, must not leave
// a single byte behind in the field being typed.
TEST(TerminalE2eTest, ForeignSequencesNeverReachFieldEntry) {
  PELKORA_REQUIRE_TMUX();
  ScratchDir dir;
  TmuxSession tmux(dir.path(), kProgram, SessionOptions{.term = "xterm"});
  ASSERT_TRUE(openMainScreen(tmux));
  tmux.sendBytes("125");
  ASSERT_TRUE(tmux.waitForText("1.25")) << tmux.capture();
  tmux.sendBytes("\033[15;5~"); // Ctrl+F5
  tmux.sendBytes("\033[1;3P");  // Alt+F1
  tmux.sendBytes("\033[99~");   // no key at all
  tmux.sendBytes("\0331");      // Alt+1 as Esc and the digit
  tmux.sendBytes("\xb1");       // Alt+1 as xterm's 8-bit byte
  tmux.sendBytes("0");
  ASSERT_TRUE(tmux.waitForText("12.50")) << tmux.capture();
  EXPECT_EQ(textAt(tmux.cells(), 4, 25, 9), "    12.50");
}

// Raw mode: the keys that would end or freeze a program arrive as
// characters; output goes on after Ctrl+S. (Ctrl+Z suspends: see the
// signals tests.)
TEST(TerminalE2eTest, ControlKeysNeitherEndNorSuspend) {
  PELKORA_REQUIRE_TMUX();
  ScratchDir dir;
  TmuxSession tmux(dir.path(), kProgram);
  ASSERT_TRUE(openMainScreen(tmux));
  tmux.sendBytes("\x03\x1c\x13");
  tmux.sendBytes("5");
  ASSERT_TRUE(tmux.waitForText(".05")) << tmux.capture();
  tmux.sendBytes("\x11");
  EXPECT_NE(tmux.programPid(), 0);
  EXPECT_FALSE(tmux.waitForExit(300ms));
}

// After each key only what changed goes out, and a warning beep is one bell.
TEST(TerminalE2eTest, KeysSendOnlyWhatChangedAndBeepOnce) {
  PELKORA_REQUIRE_TMUX();
  ScratchDir dir;
  TmuxSession tmux(dir.path(), kProgram);
  ASSERT_TRUE(tmux.started()) << tmux.error();
  ASSERT_TRUE(tmux.waitForText("P E L K O R A"));
  tmux.startRecording();
  tmux.sendKeys({"x"});
  ASSERT_TRUE(tmux.waitForText("Checks"));
  const std::size_t fullScreen = tmux.recorded().size();

  tmux.startRecording();
  tmux.sendBytes("7");
  ASSERT_TRUE(tmux.waitForText(".07"));
  const std::string digit = tmux.recorded();
  // The nine cells of the field and the way there, not the screen again.
  EXPECT_LT(digit.size(), 200u) << "a screen is " << fullScreen << " bytes";
  EXPECT_GT(fullScreen, 2000u);

  tmux.sendBytes("\033");
  ASSERT_TRUE(tmux.waitForText("Are you sure you want to QUIT"));
  tmux.startRecording();
  tmux.sendBytes("x"); // refused: a warning beep of 36 tones
  tmux.sendBytes("5");
  tmux.sendBytes("n");
  ASSERT_TRUE(tmux.waitForNoText("Are you sure"));
  const std::string answer = tmux.recorded();
  EXPECT_EQ(std::count(answer.begin(), answer.end(), '\a'), 2) << "one bell per refused key";
}

TEST(TerminalE2eTest, SignalsGiveTheTerminalBack) {
  PELKORA_REQUIRE_TMUX();
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    ScratchDir dir;
    TmuxSession tmux(dir.path(), kProgram);
    ASSERT_TRUE(openMainScreen(tmux));
    const int pid = tmux.programPid();
    ASSERT_GT(pid, 0);
    ::kill(pid, sig);
    const auto end = tmux.waitForExit();
    ASSERT_TRUE(end) << tmux.capture();
    EXPECT_EQ(end->status, 128 + sig);
    expectTerminalGivenBack(tmux, *end);
  }
}

TEST(TerminalE2eTest, SmallTerminalShowsANoticeUntilItIsLargeEnough) {
  PELKORA_REQUIRE_TMUX();
  ScratchDir dir;
  TmuxSession tmux(dir.path(), kProgram);
  ASSERT_TRUE(openMainScreen(tmux));

  tmux.resize(70, 20);
  ASSERT_TRUE(tmux.waitForText("Pelkora needs 80x25; this terminal is 70x20.")) << tmux.capture();
  EXPECT_EQ(tmux.capture().find("Checks"), std::string::npos);
  tmux.sendBytes("7"); // unseen, so not typed

  tmux.resize(80, 25);
  ASSERT_TRUE(tmux.waitForText("Checks")) << tmux.capture();
  const auto screen = tmux.cells();
  EXPECT_EQ(countOf(screen, 25, 1, 80, U'\u2588'), 80);
  EXPECT_EQ(textAt(screen, 4, 25, 9), "         ");
  EXPECT_EQ(tmux.capture().find("Pelkora needs"), std::string::npos);
}

// Down to a single cell, narrow and flat: the notice shows what fits, the
// run goes on, and back at 80x25 the screen is exactly as it was.
TEST(TerminalE2eTest, TinyTerminalsShowWhatFitsAndTheScreenComesBackExactly) {
  PELKORA_REQUIRE_TMUX();
  ScratchDir dir;
  TmuxSession tmux(dir.path(), kProgram);
  ASSERT_TRUE(openMainScreen(tmux));
  tmux.sendBytes("125");
  ASSERT_TRUE(tmux.waitForText("1.25")) << tmux.capture();
  const std::string screen = tmux.capture(true);
  struct Size {
    int columns, rows;
    const char *shown; // what of the notice fits
  } const kSizes[] = {
      {10, 3, "Pelkora"}, {1, 1, ""}, {3, 40, "Pe"}, {200, 2, "this terminal is 200x2."}};
  for (const Size &size : kSizes) {
    SCOPED_TRACE(std::to_string(size.columns) + "x" + std::to_string(size.rows));
    tmux.resize(size.columns, size.rows);
    ASSERT_TRUE(tmux.waitForNoText("Checks")) << tmux.capture();
    EXPECT_TRUE(tmux.waitForText(size.shown)) << tmux.capture();
    tmux.resize(80, 25);
    bool same = false;
    for (int i = 0; i < 250 && !same; ++i, std::this_thread::sleep_for(20ms))
      same = tmux.capture(true) == screen;
    EXPECT_TRUE(same) << tmux.capture();
  }
  EXPECT_NE(tmux.programPid(), 0);
  const auto end = quitAnswering(tmux, "y");
  ASSERT_TRUE(end) << tmux.capture();
  EXPECT_EQ(end->status, 0);
}

// Without UTF-8 the screen is drawn from ASCII and the terminal's line-drawing
// set: no byte outside ASCII reaches the terminal.
TEST(TerminalE2eTest, LocaleWithoutUtf8StaysReadable) {
  PELKORA_REQUIRE_TMUX();
  ScratchDir dir;
  TmuxSession tmux(dir.path(), kProgram, SessionOptions{.term = "xterm-256color", .locale = "C"});
  ASSERT_TRUE(openMainScreen(tmux));
  const auto screen = tmux.cells();
  for (const PaneRow &row : screen)
    for (const PaneCell &cell : row)
      ASSERT_LT(cell.ch, 0x80u) << "a character outside ASCII: " << static_cast<unsigned>(cell.ch);
  EXPECT_EQ(textAt(screen, 4, 2, 9), "ESC> Quit");
  EXPECT_EQ(textAt(screen, 1, 42, 13), "P E L K O R A");
  // Full blocks are drawn, not left blank; shades come from the line set.
  EXPECT_EQ(countOf(screen, 25, 1, 80, U' '), 0);
  EXPECT_TRUE(cellAt(screen, 20, 2).lineDrawing);
  tmux.sendBytes("\033");
  ASSERT_TRUE(tmux.waitForText("Are you sure you want to QUIT"));
  tmux.sendBytes("y");
  const auto end = tmux.waitForExit();
  ASSERT_TRUE(end);
  EXPECT_EQ(end->status, 0);
}

TEST(TerminalE2eTest, UnusableTerminalIsAOneLineError) {
  PELKORA_REQUIRE_TMUX();
  // A description without cursor addressing, and none at all; the message
  // may be wrapped at the pane's edge.
  const std::pair<const char *, std::string> cases[] = {
      {"dumb", "pelkora: the terminal type 'dumb' cannot show a full screen"},
      {"no-such-terminal", "pelkora: unknown terminal type 'no-such-terminal' (set TERM to one "
                           "that infocmp knows, for example xterm-256color)"},
  };
  for (const auto &[term, message] : cases) {
    SCOPED_TRACE(term);
    ScratchDir dir;
    // A new account's directory named too: it is not made for a run that
    // cannot go on.
    const auto account = dir.path() / "account";
    TmuxSession tmux(dir.path(), {PELKORA_BINARY, account.string()}, SessionOptions{.term = term});
    ASSERT_TRUE(tmux.started()) << tmux.error();
    const auto end = tmux.waitForExit();
    ASSERT_TRUE(end) << tmux.capture();
    EXPECT_EQ(end->status, 1);
    // Compared without spaces and line ends, which the wrapping moves.
    auto squeezed = [](std::string text) {
      std::erase_if(text, [](char c) { return c == ' ' || c == '\n'; });
      return text;
    };
    EXPECT_NE(squeezed(tmux.capture()).find(squeezed(message)), std::string::npos)
        << tmux.capture();
    EXPECT_TRUE(end->modesRestored);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "nothing is written";
  }
}

TEST(TerminalE2eTest, NoTerminalIsAOneLineError) {
  ScratchDir dir;
  for (const char *account : {"", "account"}) {
    SCOPED_TRACE(account);
    const CommandResult r = runCommand({"sh", "-c", "cd \"$1\" && exec \"$2\" $3", "sh",
                                        dir.path().string(), PELKORA_BINARY, account});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, "pelkora: standard input and output must be a terminal\n");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  }
}

} // namespace
} // namespace pelkora::e2e
