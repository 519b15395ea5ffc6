// The real program and the signals of a real terminal's life: ended from
// outside, its terminal closed, stopped and continued, suspended with Ctrl+Z
// and brought back with fg, limited in the size of the files it writes.

#include "e2e/tmux_session.h"
#include "screen/screen_model.h"

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

namespace pelkora::e2e {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kProgram = {PELKORA_BINARY};
// An interactive bash with job control, the shell a user starts Pelkora from.
const std::vector<std::string> kShell = {"bash", "--norc", "--noprofile", "-i"};

// The shell in the pane, at its prompt.
testing::AssertionResult shellStarted(TmuxSession &tmux) {
  if (!tmux.started())
    return testing::AssertionFailure() << tmux.error();
  if (!tmux.waitForText("bash"))
    return testing::AssertionFailure() << tmux.capture();
  return testing::AssertionSuccess();
}

// Pelkora typed at the shell's prompt.
void runFromShell(TmuxSession &tmux) {
  tmux.sendKeys({std::string("'") + PELKORA_BINARY + "'", "Enter"});
}

// Every file under the directory with its bytes: what a run must leave as
// it found it.
std::map<std::string, std::string> filesUnder(const fs::path &dir) {
  std::map<std::string, std::string> files;
  for (const auto &entry : fs::recursive_directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    if (entry.is_regular_file())
      bytes << in.rdbuf();
    files[fs::relative(entry.path(), dir).string()] = bytes.str();
  }
  return files;
}

std::string ttyModes(const TmuxSession &tmux) {
  return runCommand({"stty", "-F", tmux.format("#{pane_tty}"), "-a"}).output;
}

bool rawModes(const std::string &stty) {
  return stty.find("-icanon") != std::string::npos && stty.find("-echo ") != std::string::npos;
}

bool waitForScreen(const TmuxSession &tmux, const std::string &screen) {
  for (int i = 0; i < 250; ++i) {
    if (tmux.capture(true) == screen)
      return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

// Typed but not saved: a digit in the first check's amount.
void typeSomething(const TmuxSession &tmux) {
  tmux.sendBytes("5");
  ASSERT_TRUE(tmux.waitForText(".05")) << tmux.capture();
}

TEST(SignalsE2eTest, EndedFromOutsideWritesNothingAndGivesTheTerminalBack) {
  PELKORA_REQUIRE_TMUX();
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
    SCOPED_TRACE(sig);
    ScratchDir dir;
    TmuxSession tmux(dir.path(), kProgram);
    ASSERT_TRUE(openMainScreen(tmux));
    const auto files = filesUnder(dir.path());
    typeSomething(tmux);
    ::kill(tmux.programPid(), sig);
    const auto end = tmux.waitForExit();
    ASSERT_TRUE(end) << tmux.capture();
    EXPECT_EQ(end->status, 128 + sig);
    EXPECT_TRUE(end->modesRestored);
    EXPECT_FALSE(tmux.modes().alternateScreen);
    EXPECT_TRUE(tmux.modes().cursorVisible);
    EXPECT_EQ(filesUnder(dir.path()), files);
  }
}

// A signal that ends the program at once still gives the terminal back
// first; the program then ends by that signal, as the shell reports.
TEST(SignalsE2eTest, FatalSignalsRestoreTheTerminalFirst) {
  PELKORA_REQUIRE_TMUX();
  for (int sig : {SIGSEGV, SIGABRT, SIGUSR1, SIGALRM, SIGPIPE}) {
    SCOPED_TRACE(sig);
    ScratchDir dir;
    TmuxSession tmux(dir.path(), {"sh", "-c", "ulimit -c 0; exec \"$0\"", PELKORA_BINARY});
    ASSERT_TRUE(openMainScreen(tmux));
    ::kill(tmux.programPid(), sig);
    const auto end = tmux.waitForExit();
    ASSERT_TRUE(end) << tmux.capture();
    EXPECT_EQ(end->status, 128 + sig);
    EXPECT_TRUE(end->modesRestored);
    EXPECT_FALSE(tmux.modes().alternateScreen);
    EXPECT_TRUE(tmux.modes().cursorVisible);
  }
}

// The terminal goes away with the tmux server. With the hang-up signal
// delivered, and with it ignored (as under nohup), when only the read finds
// the terminal gone: either way the run ends, not zero, and writes nothing.
TEST(SignalsE2eTest, ClosedTerminalEndsTheRunWithoutWriting) {
  PELKORA_REQUIRE_TMUX();
  for (const char *hangUp : {":", "''"}) {
    SCOPED_TRACE(hangUp);
    ScratchDir dir;
    ScratchDir report;
    const fs::path status = report.path() / "status";
    // The shell outlives the terminal to write down how the program ended.
    const std::vector<std::string> program = {
        "sh", "-c", std::string("trap ") + hangUp + " HUP; \"$0\"; echo $? > \"$1\"",
        PELKORA_BINARY, status.string()};
    TmuxSession tmux(dir.path(), program);
    ASSERT_TRUE(openMainScreen(tmux));
    typeSomething(tmux);
    const auto files = filesUnder(dir.path());
    ::kill(std::stoi(tmux.format("#{pid}")), SIGTERM);
    for (int i = 0; i < 250 && !fs::exists(status); ++i)
      std::this_thread::sleep_for(20ms);
    std::this_thread::sleep_for(50ms);
    std::ifstream in(status);
    int code = -1;
    in >> code;
    EXPECT_EQ(code, 128 + SIGHUP);
    EXPECT_EQ(filesUnder(dir.path()), files);
  }
}

// Stopped where no shell takes the terminal over, someone else uses the
// terminal meanwhile; once continued, the program sets its modes again and
// draws the screen exactly as it was.
TEST(SignalsE2eTest, ContinuedAfterAStopTheModesAreSetAgainAndTheScreenRedrawn) {
  PELKORA_REQUIRE_TMUX();
  ScratchDir dir;
  TmuxSession tmux(dir.path(), kProgram);
  ASSERT_TRUE(openMainScreen(tmux));
  typeSomething(tmux);
  const std::string screen = tmux.capture(true);
  const int pid = tmux.programPid();
  ::kill(pid, SIGSTOP);
  const std::string tty = tmux.format("#{pane_tty}");
  runCommand({"stty", "-F", tty, "sane"});
  runCommand({"sh", "-c", "printf '\\033[2J\\033[?1049l\\033[31mjunk\\n' > \"$0\"", tty});
  ASSERT_TRUE(tmux.waitForText("junk"));
  ASSERT_FALSE(rawModes(ttyModes(tmux)));
  ::kill(pid, SIGCONT);
  EXPECT_TRUE(waitForScreen(tmux, screen)) << tmux.capture();
  EXPECT_TRUE(rawModes(ttyModes(tmux)));
  // Esc alone arrives as Esc: the keys are read raw again.
  tmux.sendKeys({"Escape"});
  ASSERT_TRUE(tmux.waitForText("Are you sure you want to QUIT")) << tmux.capture();
  tmux.sendKeys({"n"});
  EXPECT_TRUE(tmux.waitForNoText("Are you sure"));
  EXPECT_EQ(tmux.capture().find("junk"), std::string::npos);
}

// Ctrl+Z under a shell with job control: the shell's prompt on the
// terminal as it was, and fg brings the screen back cell for cell.
TEST(SignalsE2eTest, CtrlZSuspendsAndFgRedrawsExactly) {
  PELKORA_REQUIRE_TMUX();
  ScratchDir dir;
  TmuxSession tmux(dir.path(), kShell);
  ASSERT_TRUE(shellStarted(tmux));
  const std::string shellModes = ttyModes(tmux);
  runFromShell(tmux);
  ASSERT_TRUE(openMainScreen(tmux));
  typeSomething(tmux);
  const std::string screen = tmux.capture(true);

  tmux.sendBytes("\x1a");
  ASSERT_TRUE(tmux.waitForText("Stopped")) << tmux.capture();
  EXPECT_FALSE(tmux.modes().alternateScreen);
  EXPECT_TRUE(tmux.modes().cursorVisible);

  tmux.sendKeys({"fg", "Enter"});
  EXPECT_TRUE(waitForScreen(tmux, screen)) << tmux.capture();
  EXPECT_TRUE(rawModes(ttyModes(tmux)));
  tmux.sendKeys({"Escape"});
  ASSERT_TRUE(tmux.waitForText("Are you sure you want to QUIT"));
  tmux.sendKeys({"y"});
  ASSERT_TRUE(tmux.waitForNoText("Are you sure"));
  EXPECT_EQ(ttyModes(tmux), shellModes);
  tmux.sendKeys({"exit", "Enter"});
  const auto end = tmux.waitForExit();
  ASSERT_TRUE(end) << tmux.capture();
  EXPECT_TRUE(end->modesRestored);
}

// At the size notice, at the start and in the middle of a run, Ctrl+Z
// suspends as it does elsewhere, and fg brings the notice back.
TEST(SignalsE2eTest, CtrlZSuspendsAtTheSizeNotice) {
  PELKORA_REQUIRE_TMUX();
  ScratchDir dir;
  TmuxSession tmux(dir.path(), kShell);
  ASSERT_TRUE(shellStarted(tmux));
  tmux.resize(70, 20);
  runFromShell(tmux);
  ASSERT_TRUE(tmux.waitForText("Press Esc to leave.")) << tmux.capture();
  for (const bool midRun : {false, true}) {
    SCOPED_TRACE(midRun ? "in the middle of a run" : "at the start");
    if (midRun) {
      tmux.resize(80, 25);
      ASSERT_TRUE(openMainScreen(tmux));
      tmux.resize(70, 20);
      ASSERT_TRUE(tmux.waitForText("Pelkora needs 80x25")) << tmux.capture();
    }
    tmux.sendBytes("\x1a");
    ASSERT_TRUE(tmux.waitForText("Stopped")) << tmux.capture();
    EXPECT_FALSE(tmux.modes().alternateScreen);
    tmux.sendKeys({"clear", "Enter"});
    ASSERT_TRUE(tmux.waitForNoText("Stopped")) << tmux.capture();
    tmux.sendKeys({"fg", "Enter"});
    ASSERT_TRUE(tmux.waitForText("Pelkora needs 80x25")) << tmux.capture();
  }
  tmux.resize(80, 25);
  ASSERT_TRUE(tmux.waitForText("Checks")) << tmux.capture();
  tmux.sendKeys({"Escape"});
  ASSERT_TRUE(tmux.waitForText("Are you sure you want to QUIT")) << tmux.capture();
  tmux.sendKeys({"y"});
  ASSERT_TRUE(tmux.waitForNoText("Are you sure"));
  tmux.sendKeys({"exit", "Enter"});
  const auto end = tmux.waitForExit();
  ASSERT_TRUE(end) << tmux.capture();
}

// Suspended with Ctrl+Z and then ended from the shell (kill %1, which sends
// the request to end and a continue): the program ends by it, in the
// background, without taking the terminal again, which would stop it once
// more for touching the terminal from the background.
TEST(SignalsE2eTest, EndedWhileSuspendedEndsWithoutTakingTheTerminalAgain) {
  PELKORA_REQUIRE_TMUX();
  ScratchDir dir;
  TmuxSession tmux(dir.path(), kShell);
  ASSERT_TRUE(shellStarted(tmux));
  const std::string shellModes = ttyModes(tmux);
  // A job of a shell that reports how the program ended; it outlives the
  // request to end with a trap of its own, which the program does not
  // inherit.
  tmux.sendKeys(
      {std::string("bash -c 'trap : TERM; \"$0\"; echo \"ended $?\"' '") + PELKORA_BINARY + "'",
       "Enter"});
  ASSERT_TRUE(openMainScreen(tmux));
  typeSomething(tmux);

  tmux.sendBytes("\x1a");
  ASSERT_TRUE(tmux.waitForText("Stopped")) << tmux.capture();
  tmux.sendKeys({"kill %1", "Enter"});
  EXPECT_TRUE(tmux.waitForText("ended 143")) << tmux.capture();
  EXPECT_EQ(tmux.capture().find("tty output"), std::string::npos) << tmux.capture();
  EXPECT_FALSE(tmux.modes().alternateScreen);
  EXPECT_EQ(ttyModes(tmux), shellModes);
}

// A terminal that stops taking output (a frozen window, a stalled
// connection) holds the program in the middle of a frame. A request to end
// must still end it, and a fatal signal still kill it, with the terminal's
// modes given back; what the terminal cannot take is dropped. The terminal
// here is a pseudo-terminal of the test's own that is not read once the
// main screen is up, while the help's pages are turned many times over;
// or it is closed there, in the middle of a frame.
TEST(SignalsE2eTest, TerminalThatTakesNoMoreOutputStillLetsTheProgramEnd) {
  struct Case {
    int sig;              // 0: the terminal is closed, which hangs it up
    bool endsByTheSignal; // killed by it, rather than ending in order
  } const kCases[] = {{SIGTERM, false}, {SIGHUP, false}, {SIGUSR1, true}, {0, false}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.sig);
    ScratchDir dir;
    termios cooked{};
    cooked.c_iflag = ICRNL | IXON;
    cooked.c_oflag = OPOST | ONLCR;
    cooked.c_cflag = CS8 | CREAD;
    cooked.c_lflag = ISIG | ICANON | ECHO | IEXTEN;
    cfsetspeed(&cooked, B38400);
    winsize size{};
    size.ws_row = kRows;
    size.ws_col = kColumns;
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, &cooked, &size);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (::chdir(dir.path().c_str()) == 0) {
        ::setenv("TERM", "xterm-256color", 1);
        ::setenv("LC_ALL", "C.UTF-8", 1);
        ::execl(PELKORA_BINARY, PELKORA_BINARY, static_cast<char *>(nullptr));
      }
      ::_exit(127);
    }
    // Reads what the program sends until `text` has come, or 5 seconds.
    auto readUntil = [master](std::string_view text) {
      std::string seen;
      const auto deadline = std::chrono::steady_clock::now() + 5s;
      while (seen.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd in{master, POLLIN, 0};
        if (::poll(&in, 1, 50) <= 0)
          continue;
        char bytes[4096];
        const ssize_t n = ::read(master, bytes, sizeof bytes);
        if (n <= 0)
          break;
        seen.append(bytes, static_cast<std::size_t>(n));
      }
      return seen.find(text) != std::string::npos;
    };
    ASSERT_TRUE(readUntil("P E L K O R A"));
    ASSERT_TRUE(::write(master, "x", 1) == 1);
    ASSERT_TRUE(readUntil("Checks"));
    // F10, then Enter after Enter: each a page drawn whole, none read.
    ASSERT_TRUE(::write(master, "\033[21~", 5) == 5);
    for (int i = 0; i < 300; ++i)
      ASSERT_TRUE(::write(master, "\r", 1) == 1);
    std::this_thread::sleep_for(500ms);

    if (c.sig != 0)
      ::kill(pid, c.sig);
    else
      ::close(master);
    int wstatus = 0;
    pid_t ended = 0;
    for (int i = 0; i < 250 && ended == 0; ++i) {
      ended = ::waitpid(pid, &wstatus, WNOHANG);
      if (ended == 0)
        std::this_thread::sleep_for(20ms);
    }
    if (ended == 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &wstatus, 0);
      if (c.sig != 0)
        ::close(master);
      ADD_FAILURE() << "still running 5 seconds after the signal";
      continue;
    }
    const int sig = c.sig != 0 ? c.sig : SIGHUP;
    if (c.endsByTheSignal) {
      EXPECT_TRUE(WIFSIGNALED(wstatus) && WTERMSIG(wstatus) == sig) << wstatus;
    } else {
      EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 128 + sig) << wstatus;
    }
    if (c.sig == 0)
      continue;
    termios after{};
    ASSERT_EQ(::tcgetattr(master, &after), 0);
    EXPECT_EQ(after.c_lflag & (ICANON | ECHO | ISIG), cooked.c_lflag & (ICANON | ECHO | ISIG));
    EXPECT_EQ(after.c_iflag & (ICRNL | IXON), cooked.c_iflag & (ICRNL | IXON));
    ::close(master);
  }
}

// A limit on the size of files (ulimit -f) makes writes fail, and the
// program says so; it is not killed by the signal the limit raises. A
// history the limit leaves no room in stops the start.
TEST(SignalsE2eTest, FileSizeLimitFailsTheWriteWithoutKilling) {
  PELKORA_REQUIRE_TMUX();
  const std::vector<std::string> limited = {"sh", "-c", "ulimit -f 0; exec \"$0\"", PELKORA_BINARY};
  ScratchDir dir;
  {
    // The first start cannot make the data files.
    TmuxSession tmux(dir.path(), limited);
    ASSERT_TRUE(tmux.started()) << tmux.error();
    const auto end = tmux.waitForExit();
    ASSERT_TRUE(end) << tmux.capture();
    EXPECT_EQ(end->status, 1);
    EXPECT_NE(tmux.capture().find("File too large"), std::string::npos) << tmux.capture();
    EXPECT_TRUE(end->modesRestored);
  }
  {
    TmuxSession tmux(dir.path(), kProgram);
    ASSERT_TRUE(openMainScreen(tmux));
    const auto end = quitAnswering(tmux, "y");
    ASSERT_TRUE(end) << tmux.capture();
    EXPECT_EQ(end->status, 0);
  }
  {
    // The history takes each save's record at its end, and there is no
    // room for one: every save would fail, so the start is refused.
    TmuxSession tmux(dir.path(), limited);
    ASSERT_TRUE(tmux.started()) << tmux.error();
    const auto end = tmux.waitForExit();
    ASSERT_TRUE(end) << tmux.capture();
    EXPECT_EQ(end->status, 1);
    EXPECT_NE(tmux.capture().find("pelkora: every save here would fail: Reconciled.txt: File too "
                                  "large"),
              std::string::npos)
        << tmux.capture();
  }
  fs::remove(dir.path() / "Reconciled.txt");
  const auto files = filesUnder(dir.path());
  {
    // A save of something typed cannot write its files: the quit box says
    // so and the run goes on.
    TmuxSession tmux(dir.path(), limited);
    ASSERT_TRUE(openMainScreen(tmux));
    typeSomething(tmux);
    tmux.sendKeys({"Escape"});
    ASSERT_TRUE(tmux.waitForText("Are you sure you want to QUIT"));
    tmux.sendKeys({"y"});
    EXPECT_TRUE(tmux.waitForText("Cannot save")) << tmux.capture();
    EXPECT_NE(tmux.programPid(), 0);
    ::kill(tmux.programPid(), SIGTERM);
    const auto end = tmux.waitForExit();
    ASSERT_TRUE(end) << tmux.capture();
    EXPECT_EQ(end->status, 128 + SIGTERM);
  }
  EXPECT_EQ(filesUnder(dir.path()), files);
}

} // namespace
} // namespace pelkora::e2e
