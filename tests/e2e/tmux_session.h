#pragma once
// Drives a real program in a real terminal: a detached tmux session of its own
// (a private server socket, so a user's tmux is never touched) at an exact
// size, with the terminal type and locale the test chooses. Keys go in as
// tmux key names or as the exact bytes a terminal would send; the screen comes
// back as text, with or without its colours.
//
// The program runs under a small shell wrapper that stays behind when it
// ends and reports its exit status and whether the terminal's modes (stty)
// are as they were before it started.

#include "support/temp_dir.h"

#include <cstddef>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char **environ;

namespace pelkora::e2e {

using namespace std::chrono_literals;

struct CommandResult {
  int status = -1; // the exit status, or -1 when it could not run
  std::string output;
};

// Runs a command with its standard output and error collected; no shell. The
// TMUX variables are left out, so a test run from inside tmux still talks to
// its own server only.
inline CommandResult runCommand(const std::vector<std::string> &argv) {
  CommandResult result;
  int pipeFds[2];
  if (::pipe(pipeFds) != 0)
    return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  posix_spawn_file_actions_addclose(&actions, pipeFds[1]);

  std::vector<std::string> env;
  for (char **e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    if (entry.starts_with("TMUX=") || entry.starts_with("TMUX_PANE="))
      continue;
    env.emplace_back(entry);
  }
  std::vector<char *> envp;
  for (std::string &e : env)
    envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char *> argp;
  for (std::string &a : args)
    argp.push_back(a.data());
  argp.push_back(nullptr);

  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  if (spawned != 0) {
    ::close(pipeFds[0]);
    return result;
  }
  char buf[4096];
  ssize_t n;
  while ((n = ::read(pipeFds[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
    if (n > 0)
      result.output.append(buf, static_cast<std::size_t>(n));
  ::close(pipeFds[0]);
  int wstatus = 0;
  while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  return result;
}

inline bool tmuxAvailable() {
  return runCommand({"tmux", "-V"}).status == 0;
}

// Skips the calling test when tmux is not installed.
#define PELKORA_REQUIRE_TMUX()                                                                     \
  do {                                                                                             \
    if (!::pelkora::e2e::tmuxAvailable())                                                          \
      GTEST_SKIP() << "tmux is not installed; the end-to-end tests need it (apt-get install "      \
                      "tmux)";                                                                     \
  } while (false)

// A directory of its own for each run of the program.
using ScratchDir = support::TempDir;

struct SessionOptions {
  std::string term = "tmux-256color";
  std::string locale = "C.UTF-8";
  int columns = 80;
  int rows = 25;
};

// The terminal's state as tmux sees it.
struct PaneModes {
  bool alternateScreen = false;
  bool cursorVisible = false;
  bool keypadCursor = false; // application cursor keys
  bool keypad = false;       // application keypad
};

// One cell of the pane as tmux holds it: the character and its attributes,
// colours as terminal colour numbers (0..7, 8..15 the bright forms, -1 the
// terminal's default).
struct PaneCell {
  char32_t ch = U' ';
  int fg = -1;
  int bg = -1;
  bool bold = false;
  bool blink = false;
  bool lineDrawing = false; // drawn from the alternate (line-drawing) set
};
using PaneRow = std::vector<PaneCell>;

// The rows of `capture-pane -p -e`: UTF-8 text with SGR sequences and SO/SI
// around characters of the line-drawing set.
inline std::vector<PaneRow> parsePane(std::string_view text) {
  std::vector<PaneRow> rows(1);
  PaneCell pen;
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b == '\n') {
      rows.emplace_back();
      ++i;
    } else if (b == 0x0E || b == 0x0F) {
      pen.lineDrawing = b == 0x0E;
      ++i;
    } else if (b == 0x1B && i + 1 < text.size() && text[i + 1] == '[') {
      std::size_t end = i + 2;
      while (end < text.size() &&
             (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == ';'))
        ++end;
      if (end < text.size() && text[end] == 'm') {
        std::vector<int> ps;
        std::string_view params = text.substr(i + 2, end - i - 2);
        std::size_t start = 0;
        while (true) {
          const std::size_t semi = std::min(params.find(';', start), params.size());
          ps.push_back(std::atoi(std::string(params.substr(start, semi - start)).c_str()));
          if (semi == params.size())
            break;
          start = semi + 1;
        }
        for (std::size_t k = 0; k < ps.size(); ++k) {
          const int p = ps[k];
          if (p == 0) {
            const bool set = pen.lineDrawing;
            pen = PaneCell{};
            pen.lineDrawing = set;
          } else if (p == 1) {
            pen.bold = true;
          } else if (p == 5) {
            pen.blink = true;
          } else if (p == 22) {
            pen.bold = false;
          } else if (p == 25) {
            pen.blink = false;
          } else if (p >= 30 && p <= 37) {
            pen.fg = p - 30;
          } else if (p == 39) {
            pen.fg = -1;
          } else if (p >= 40 && p <= 47) {
            pen.bg = p - 40;
          } else if (p == 49) {
            pen.bg = -1;
          } else if (p >= 90 && p <= 97) {
            pen.fg = p - 90 + 8;
          } else if (p >= 100 && p <= 107) {
            pen.bg = p - 100 + 8;
          } else if ((p == 38 || p == 48) && k + 2 < ps.size() && ps[k + 1] == 5) {
            (p == 38 ? pen.fg : pen.bg) = ps[k + 2];
            k += 2;
          }
        }
      }
      i = end + 1;
    } else {
      // One UTF-8 character.
      std::size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
      char32_t ch = length == 1 ? b : (b & (0x7F >> length));
      for (std::size_t k = 1; k < length && i + k < text.size(); ++k)
        ch = (ch << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
      PaneCell cell = pen;
      cell.ch = ch;
      rows.back().push_back(cell);
      i += length;
    }
  }
  return rows;
}

struct ProgramEnd {
  int status = -1;
  bool modesRestored = false; // stty settings as before the start
};

// Reading a parsed pane by the screen's 1-based rows and columns.

// Whether tmux reported the cell: it leaves the blanks at the end of a row out.
inline bool isReported(const std::vector<PaneRow> &rows, int row, int column) {
  return row >= 1 && row <= static_cast<int>(rows.size()) && column >= 1 &&
         column <= static_cast<int>(rows[static_cast<std::size_t>(row - 1)].size());
}
// A cell; a blank where tmux left the end of a row out.
inline PaneCell cellAt(const std::vector<PaneRow> &rows, int row, int column) {
  if (!isReported(rows, row, column))
    return {};
  return rows[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
}

// Text of one row from a column, characters outside ASCII as '?'.
inline std::string textAt(const std::vector<PaneRow> &rows, int row, int column, int length) {
  std::string out;
  for (int c = column; c < column + length; ++c) {
    const char32_t ch = cellAt(rows, row, c).ch;
    out.push_back(ch < 0x80 ? static_cast<char>(ch) : '?');
  }
  return out;
}

// How many cells of a row, from column `from` to `to`, hold `ch`.
inline int countOf(const std::vector<PaneRow> &rows, int row, int from, int to, char32_t ch) {
  int n = 0;
  for (int c = from; c <= to; ++c)
    n += cellAt(rows, row, c).ch == ch ? 1 : 0;
  return n;
}

// A PC colour pair as the terminal shows it: the same colour where it has 16
// colours; the dark form in bold where it has 8. PC numbers (blue 1, red 4)
// become the terminal's (red 1, blue 4).
struct PcColour {
  int fg, bg;
};
inline void expectColours(const PaneCell &cell, PcColour pc, bool sixteenColours) {
  constexpr int kMap[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  EXPECT_EQ(cell.bg, kMap[pc.bg & 7]);
  if (sixteenColours) {
    EXPECT_EQ(cell.fg, kMap[pc.fg & 7] + (pc.fg & 8));
  } else {
    EXPECT_EQ(cell.fg, kMap[pc.fg & 7]);
    EXPECT_EQ(cell.bold, pc.fg >= 8);
  }
}

class TmuxSession {
public:
  // Starts `program` (argv, run without a shell) in `directory`.
  TmuxSession(const std::filesystem::path &directory, const std::vector<std::string> &program,
              const SessionOptions &options = {})
      : socket_("pelkora-e2e-" + std::to_string(::getpid()) + "-" +
                std::to_string(std::chrono::steady_clock::now().time_since_epoch().count())) {
    const std::filesystem::path config = configDir_.path() / "tmux.conf";
    std::ofstream(config) << "set -g status off\n"
                             "set -s escape-time 0\n"
                             "set -g remain-on-exit on\n"
                             "set -g history-limit 100\n";
    // The wrapper waits on after the program, so the pane shows the shell's
    // report and tmux still describes the terminal as the program left it.
    const std::string wrapper =
        "before=$(stty -g); \"$@\"; status=$?; after=$(stty -g); "
        "if [ \"$before\" = \"$after\" ]; then modes=same; else modes=changed; fi; "
        "printf '\\n[e2e exited %s, terminal modes %s]\\n' \"$status\" \"$modes\"; "
        "exec sleep 3600";
    std::vector<std::string> argv = {"tmux",
                                     "-u",
                                     "-L",
                                     socket_,
                                     "-f",
                                     config.string(),
                                     "new-session",
                                     "-d",
                                     "-s",
                                     "e2e",
                                     "-x",
                                     std::to_string(options.columns),
                                     "-y",
                                     std::to_string(options.rows),
                                     "-c",
                                     directory.string(),
                                     "--",
                                     "sh",
                                     "-c",
                                     wrapper,
                                     "sh",
                                     "env",
                                     "TERM=" + options.term,
                                     "LANG=" + options.locale,
                                     "LC_ALL=" + options.locale};
    argv.insert(argv.end(), program.begin(), program.end());
    const CommandResult r = runCommand(argv);
    started_ = r.status == 0;
    error_ = r.output;
    if (started_)
      socketPath_ = format("#{socket_path}");
  }

  // tmux leaves its socket behind when the server ends.
  ~TmuxSession() {
    tmux({"kill-server"});
    std::error_code ec;
    if (!socketPath_.empty())
      std::filesystem::remove(socketPath_, ec);
  }
  TmuxSession(const TmuxSession &) = delete;
  TmuxSession &operator=(const TmuxSession &) = delete;

  bool started() const { return started_; }
  const std::string &error() const { return error_; }

  // The exact bytes, as a terminal of the chosen type would send them.
  void sendBytes(std::string_view bytes) const {
    std::vector<std::string> args = {"send-keys", "-t", "e2e", "-H"};
    for (const char ch : bytes) {
      const auto b = static_cast<unsigned char>(ch);
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02x", b);
      args.emplace_back(hex);
    }
    tmux(args);
  }
  // tmux key names ("Escape", "F1", "C-F1", "y"); tmux sends its own bytes.
  void sendKeys(const std::vector<std::string> &names) const {
    std::vector<std::string> args = {"send-keys", "-t", "e2e"};
    args.insert(args.end(), names.begin(), names.end());
    tmux(args);
  }

  // The whole pane, one line per row; with colours as escape sequences.
  std::string capture(bool withColours = false) const {
    std::vector<std::string> args = {"capture-pane", "-p", "-t", "e2e"};
    if (withColours)
      args.emplace_back("-e");
    return tmux(args).output;
  }
  // The cells of the pane with their colours; rows and columns 0-based here,
  // see cell() for the screen's 1-based ones.
  std::vector<PaneRow> cells() const { return parsePane(capture(true)); }

  // One row, 1-based, as shown (trailing blanks trimmed by tmux).
  std::string row(int number) const {
    std::istringstream lines(capture());
    std::string line;
    for (int i = 1; std::getline(lines, line); ++i)
      if (i == number)
        return line;
    return {};
  }

  bool waitForText(std::string_view text, std::chrono::milliseconds timeout = 5s) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
      if (capture().find(text) != std::string::npos)
        return true;
      if (std::chrono::steady_clock::now() > deadline)
        return false;
      std::this_thread::sleep_for(20ms);
    }
  }

  bool waitForNoText(std::string_view text, std::chrono::milliseconds timeout = 5s) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
      if (capture().find(text) == std::string::npos)
        return true;
      if (std::chrono::steady_clock::now() > deadline)
        return false;
      std::this_thread::sleep_for(20ms);
    }
  }

  // Waits for the program to end; nothing when it is still running.
  std::optional<ProgramEnd> waitForExit(std::chrono::milliseconds timeout = 5s) const {
    if (!waitForText("[e2e exited ", timeout))
      return std::nullopt;
    const std::string screen = capture();
    const std::size_t at = screen.rfind("[e2e exited ");
    ProgramEnd end;
    end.status = std::atoi(screen.c_str() + at + std::strlen("[e2e exited "));
    end.modesRestored = screen.find("terminal modes same]", at) != std::string::npos;
    return end;
  }

  std::string format(const std::string &fmt) const {
    std::string out = tmux({"display-message", "-p", "-t", "e2e", fmt}).output;
    while (!out.empty() && out.back() == '\n')
      out.pop_back();
    return out;
  }

  PaneModes modes() const {
    const std::string f =
        format("#{alternate_on}#{cursor_flag}#{keypad_cursor_flag}#{keypad_flag}");
    PaneModes m;
    if (f.size() == 4) {
      m.alternateScreen = f[0] == '1';
      m.cursorVisible = f[1] == '1';
      m.keypadCursor = f[2] == '1';
      m.keypad = f[3] == '1';
    }
    return m;
  }

  void resize(int columns, int rows) const {
    tmux({"resize-window", "-t", "e2e", "-x", std::to_string(columns), "-y", std::to_string(rows)});
  }

  // Records every byte the program writes from now on, until recorded().
  void startRecording() const {
    const std::string file = (configDir_.path() / "output.bin").string();
    std::filesystem::remove(file);
    tmux({"pipe-pane", "-o", "-t", "e2e", "cat > '" + file + "'"});
  }
  // What the program wrote since startRecording().
  std::string recorded() const {
    tmux({"pipe-pane", "-t", "e2e"});
    const std::filesystem::path file = configDir_.path() / "output.bin";
    // The pipe's reader may still be writing out what it was given.
    std::string bytes, last = "-";
    for (int i = 0; i < 50 && bytes != last; ++i) {
      last = bytes;
      std::this_thread::sleep_for(10ms);
      std::ifstream in(file, std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return bytes;
  }

  // The program's process id (the wrapper's child), or 0 once it has ended.
  int programPid() const {
    const std::string shell = format("#{pane_pid}");
    std::ifstream children("/proc/" + shell + "/task/" + shell + "/children");
    int pid = 0;
    children >> pid;
    return pid;
  }

private:
  CommandResult tmux(std::vector<std::string> args) const {
    args.insert(args.begin(), {"tmux", "-u", "-L", socket_});
    return runCommand(args);
  }

  std::string socket_;
  std::filesystem::path socketPath_;
  ScratchDir configDir_;
  bool started_ = false;
  std::string error_;
};

// The start every run shares: the title, any key, the main screen. A
// failure says where it stopped and shows the pane.
inline ::testing::AssertionResult openMainScreen(const TmuxSession &tmux) {
  if (!tmux.started())
    return ::testing::AssertionFailure() << "tmux did not start: " << tmux.error();
  if (!tmux.waitForText("P E L K O R A"))
    return ::testing::AssertionFailure() << "no title\n" << tmux.capture();
  tmux.sendKeys({"x"});
  if (!tmux.waitForText("Checks"))
    return ::testing::AssertionFailure() << "no main screen\n" << tmux.capture();
  return ::testing::AssertionSuccess();
}

// Esc, the question, the answer; then how the program ended, or nothing
// when it is still running.
inline std::optional<ProgramEnd> quitAnswering(const TmuxSession &tmux, const std::string &answer) {
  tmux.sendKeys({"Escape"});
  if (!tmux.waitForText("Are you sure you want to QUIT"))
    return std::nullopt;
  tmux.sendKeys({answer});
  return tmux.waitForExit();
}

} // namespace pelkora::e2e
