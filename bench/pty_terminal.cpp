#include "pty_terminal.h"

#include "core/context.h"
#include "screen/console.h"
#include "screen/cp437.h"
#include "shell/key_loop.h"
#include "shell/startup.h"
#include "terminal/terminal_backend.h"
#include "text/utf8.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace pelkora::bench {
namespace {

// An application program string (APC): terminals ignore it, so it cannot be
// mistaken for output of the program, and it reaches the reader in order.
constexpr std::string_view kReportStart = "\x1b_PK ";
constexpr std::string_view kReportEnd = "\x1b\\";

std::int64_t processCpuNs() {
  timespec ts{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

std::size_t utf8Length(char32_t u) {
  std::string bytes;
  appendUtf8(bytes, u);
  return bytes.size();
}

// Cursor address ESC [ row ; column H.
std::size_t addressLength(int row, int column) {
  return 4 + std::to_string(row).size() + std::to_string(column).size();
}

// One colour sequence ESC [ 3f ; 4b m, with ; 5 for blinking text.
std::size_t colourLength(const Cell &cell) {
  return 8 + (cell.blink() ? 2 : 0);
}

struct Change {
  int cells = 0;
  std::size_t repaintBytes = 0;
};

// The bytes of a plain repaint of what changed: for each run of changed
// cells in a row, one cursor address; one colour sequence wherever the
// colours differ from the cell drawn before; each glyph in UTF-8. What a
// terminal writer without erase or repeat strings needs at least.
Change changeBetween(const ScreenModel &before, const ScreenModel &after) {
  Change change;
  bool havePen = false;
  std::uint8_t pen = 0;
  for (int row = 1; row <= kRows; ++row) {
    bool inRun = false;
    for (int column = 1; column <= kColumns; ++column) {
      const Cell &cell = after.at(row, column);
      if (cell == before.at(row, column)) {
        inRun = false;
        continue;
      }
      ++change.cells;
      if (!inRun)
        change.repaintBytes += addressLength(row, column);
      inRun = true;
      if (!havePen || cell.attr != pen)
        change.repaintBytes += colourLength(cell);
      havePen = true;
      pen = cell.attr;
      change.repaintBytes += utf8Length(cp437Glyph(cell.ch));
    }
  }
  return change;
}

// Passes everything to the real backend and, at the first wait after each
// key, writes the key's report behind the key's output.
class ReportingBackend : public ConsoleBackend {
public:
  explicit ReportingBackend(ConsoleBackend &inner) : inner_(inner) {}

  void present(const ScreenModel &model) override {
    inner_.present(model);
    shown_ = model;
  }
  KeyEvent waitKey(std::optional<KeyDeadline> deadline) override {
    const std::int64_t now = processCpuNs();
    if (keyOut_ || !ready_) {
      report(now);
      keyOut_ = false;
      ready_ = true;
    }
    const KeyEvent event = inner_.waitKey(deadline);
    if (event.end == WaitEnd::Key) {
      keyOut_ = true;
      cpuAtKey_ = now;
      atKey_ = shown_;
    }
    return event;
  }
  void suspend() override { inner_.suspend(); }
  void release() override { inner_.release(); }
  void playTone(int frequency, double ticks) override { inner_.playTone(frequency, ticks); }
  void hideCursor() override { inner_.hideCursor(); }

private:
  void report(std::int64_t now) const {
    const Change change = changeBetween(atKey_, shown_);
    char text[96];
    const int n =
        std::snprintf(text, sizeof text, "%.*sc=%d f=%zu t=%lld%.*s",
                      static_cast<int>(kReportStart.size()), kReportStart.data(), change.cells,
                      change.repaintBytes, static_cast<long long>(keyOut_ ? now - cpuAtKey_ : 0),
                      static_cast<int>(kReportEnd.size()), kReportEnd.data());
    ssize_t ignored = ::write(STDOUT_FILENO, text, static_cast<std::size_t>(n));
    (void)ignored;
  }

  ConsoleBackend &inner_;
  ScreenModel shown_;
  ScreenModel atKey_;
  std::int64_t cpuAtKey_ = 0;
  bool keyOut_ = false;
  bool ready_ = false;
};

[[noreturn]] void runProgram(const std::string &directory, const std::string &term) {
  ::setenv("TERM", term.c_str(), 1);
  ::setenv("LANG", "C.UTF-8", 1);
  ::setenv("LC_ALL", "C.UTF-8", 1);
  if (::chdir(directory.c_str()) != 0)
    std::_Exit(2);
  int status = 0;
  try {
    TerminalBackend backend;
    ReportingBackend reporting(backend);
    Console console(reporting);
    Context ctx(console);
    if (startUp(ctx))
      status = 1;
    else
      mainKeyLoop(ctx);
  } catch (...) {
    status = 1;
  }
  std::_Exit(status);
}

} // namespace

PtyTerminal::PtyTerminal(const std::string &directory, const std::string &term) {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  child_ = ::forkpty(&master_, nullptr, nullptr, &size);
  if (child_ < 0)
    throw std::runtime_error("forkpty failed");
  if (child_ == 0)
    runProgram(directory, term);
  // The first report says the title is up and the terminal is in raw mode,
  // so keys sent from now on are not echoed or held for a line.
  press({});
}

PtyTerminal::~PtyTerminal() {
  if (child_ > 0) {
    ::kill(child_, SIGTERM);
    // Read what it writes while it gives the terminal back, so it never
    // blocks on a full terminal.
    char buf[4096];
    pollfd in{master_, POLLIN, 0};
    while (::poll(&in, 1, 200) > 0 && ::read(master_, buf, sizeof buf) > 0) {
    }
    int status = 0;
    ::waitpid(child_, &status, 0);
  }
  if (master_ >= 0)
    ::close(master_);
}

KeyCost PtyTerminal::press(std::string_view bytes) {
  for (std::size_t sent = 0; sent < bytes.size();) {
    const ssize_t n = ::write(master_, bytes.data() + sent, bytes.size() - sent);
    if (n < 0 && errno != EINTR)
      throw std::runtime_error("cannot write to the terminal");
    if (n > 0)
      sent += static_cast<std::size_t>(n);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (true) {
    const std::size_t at = pending_.find(kReportStart);
    const std::size_t end =
        at == std::string::npos ? std::string::npos : pending_.find(kReportEnd, at);
    if (end != std::string::npos) {
      KeyCost cost;
      cost.bytes = at;
      long long cpu = 0;
      std::sscanf(pending_.c_str() + at + kReportStart.size(), "c=%d f=%zu t=%lld",
                  &cost.cellsChanged, &cost.repaintBytes, &cpu);
      cost.cpuNs = cpu;
      pending_.erase(0, end + kReportEnd.size());
      return cost;
    }
    if (std::chrono::steady_clock::now() > deadline)
      throw std::runtime_error("the program did not answer a key within 5 seconds");
    pollfd in{master_, POLLIN, 0};
    if (::poll(&in, 1, 100) > 0) {
      char buf[8192];
      const ssize_t n = ::read(master_, buf, sizeof buf);
      if (n > 0)
        pending_.append(buf, static_cast<std::size_t>(n));
      else if (n < 0 && errno != EINTR && errno != EAGAIN)
        throw std::runtime_error("the program's terminal closed");
    }
  }
}

} // namespace pelkora::bench
