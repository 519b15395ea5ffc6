// The terminal backend. ncurses is used for output only: it is fed the cells
// that changed since the last frame and works out the shortest way to show
// them. Keys are read as raw bytes and decoded by our own decoder, which knows
// the standard forms of keys that terminal descriptions leave out.

#include "screen/ncurses_backend.h"

#include "screen/cp437.h"
#include "screen/key_decoder.h"

#include <curses.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <exception>
#include <langinfo.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace pelkora {
namespace {

// How long pollKey waits for input before it returns empty. Only the key
// loop's next present() waits on it, and a signal cuts it short.
constexpr int kIdleWaitMs = 200;

// Signal handlers and the terminate handler can reach no object, so what they
// need to give the terminal back lives here: the one piece of process-wide
// state, set up by the backend's constructor and disarmed by its destructor.
struct EmergencyRestore {
  volatile std::sig_atomic_t armed = 0;
  volatile std::sig_atomic_t resized = 0;
  termios shellModes{};
  // The terminal's strings that leave the full-screen mode, written as one.
  char bytes[512] = {};
  std::size_t length = 0;
  bool atExitInstalled = false;
};
EmergencyRestore gEmergency;

// Only async-signal-safe calls: a write and a tcsetattr.
void restoreTerminalNow() {
  if (!gEmergency.armed)
    return;
  gEmergency.armed = 0;
  if (gEmergency.length > 0) {
    ssize_t ignored = ::write(STDOUT_FILENO, gEmergency.bytes, gEmergency.length);
    (void)ignored;
  }
  ::tcsetattr(STDIN_FILENO, TCSANOW, &gEmergency.shellModes);
}

extern "C" void onFatalSignal(int sig) {
  restoreTerminalNow();
  // The handler was reset to the default on entry: the signal now does what
  // it would have done to a program without one.
  ::raise(sig);
}

extern "C" void onWindowChange(int) {
  gEmergency.resized = 1;
}

extern "C" void restoreAtExit() {
  restoreTerminalNow();
}

void onTerminate() {
  restoreTerminalNow();
  std::abort();
}

constexpr int kFatalSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV,
                                 SIGBUS, SIGFPE,  SIGILL, SIGABRT};

// A terminal string without its padding marks ($<5>), which only tputs
// understands and which would otherwise be printed.
std::string withoutPadding(const char *s) {
  std::string out;
  if (s == nullptr || s == reinterpret_cast<const char *>(-1))
    return out;
  for (const char *p = s; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char *end = std::strchr(p, '>');
      if (end != nullptr) {
        p = end;
        continue;
      }
    }
    out.push_back(*p);
  }
  return out;
}

std::string capability(const char *name) {
  // tigetstr takes a non-const name in older ncurses headers.
  return withoutPadding(tigetstr(const_cast<char *>(name)));
}

// PC colour numbers 0..7 (blue 1, green 2, red 4) to the terminal's colours of
// the same name (red 1, green 2, blue 4).
constexpr short kTerminalColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                      COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// What one code page 437 code is drawn as on this terminal and locale.
struct Glyph {
  wchar_t ch = L' ';
  attr_t attrs = A_NORMAL; // A_ALTCHARSET for a line-drawing character
};

chtype lineCharacter(LineGlyph g) {
  switch (g) {
  case LineGlyph::None:
    return 0;
  case LineGlyph::Block:
    return ACS_BLOCK;
  case LineGlyph::Shade:
    return ACS_CKBOARD;
  case LineGlyph::HorizontalLine:
    return ACS_HLINE;
  case LineGlyph::VerticalLine:
    return ACS_VLINE;
  case LineGlyph::UpperLeftCorner:
    return ACS_ULCORNER;
  case LineGlyph::UpperRightCorner:
    return ACS_URCORNER;
  case LineGlyph::LowerLeftCorner:
    return ACS_LLCORNER;
  case LineGlyph::LowerRightCorner:
    return ACS_LRCORNER;
  case LineGlyph::LeftTee:
    return ACS_LTEE;
  case LineGlyph::RightTee:
    return ACS_RTEE;
  case LineGlyph::TopTee:
    return ACS_TTEE;
  case LineGlyph::BottomTee:
    return ACS_BTEE;
  case LineGlyph::Cross:
    return ACS_PLUS;
  case LineGlyph::TopScanLine:
    return ACS_S1;
  case LineGlyph::BottomScanLine:
    return ACS_S9;
  case LineGlyph::Degree:
    return ACS_DEGREE;
  case LineGlyph::PlusMinus:
    return ACS_PLMINUS;
  case LineGlyph::Bullet:
    return ACS_BULLET;
  case LineGlyph::Diamond:
    return ACS_DIAMOND;
  case LineGlyph::LeftArrow:
    return ACS_LARROW;
  case LineGlyph::RightArrow:
    return ACS_RARROW;
  case LineGlyph::UpArrow:
    return ACS_UARROW;
  case LineGlyph::DownArrow:
    return ACS_DARROW;
  case LineGlyph::LessEqual:
    return ACS_LEQUAL;
  case LineGlyph::GreaterEqual:
    return ACS_GEQUAL;
  case LineGlyph::Pi:
    return ACS_PI;
  case LineGlyph::Sterling:
    return ACS_STERLING;
  }
  return 0;
}

// Whether the locale can write this character in one column.
bool showable(char32_t u, bool utf8) {
  const auto wc = static_cast<wchar_t>(u);
  if (::wcwidth(wc) != 1)
    return false;
  if (utf8 || u < 0x80)
    return true;
  char buf[MB_LEN_MAX];
  std::mbstate_t state{};
  return std::wcrtomb(buf, wc, &state) != static_cast<std::size_t>(-1);
}

std::array<Glyph, 256> buildGlyphs(bool utf8) {
  std::array<Glyph, 256> glyphs{};
  for (int code = 0; code < 256; ++code) {
    const auto c = static_cast<std::uint8_t>(code);
    const char32_t u = cp437Glyph(c);
    Glyph &g = glyphs[code];
    if (showable(u, utf8)) {
      g.ch = static_cast<wchar_t>(u);
      continue;
    }
    const NarrowGlyph narrow = cp437NarrowGlyph(c);
    if (const chtype line = lineCharacter(narrow.line); line != 0) {
      g.ch = static_cast<wchar_t>(line & A_CHARTEXT);
      g.attrs = line & (A_ATTRIBUTES & ~A_COLOR);
    } else {
      g.ch = static_cast<wchar_t>(narrow.ascii);
    }
  }
  return glyphs;
}

std::vector<KeySequence> describedKeys() {
  std::vector<KeySequence> keys;
  for (const KeyCapability &cap : keyCapabilities()) {
    std::string bytes = capability(cap.name);
    if (!bytes.empty())
      keys.push_back({std::move(bytes), cap.key});
  }
  return keys;
}

bool localeIsUtf8() {
  const char *codeset = nl_langinfo(CODESET);
  return codeset != nullptr &&
         (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

} // namespace

struct NcursesBackend::State {
  SCREEN *screen = nullptr;
  std::array<Glyph, 256> glyphs{};
  KeyDecoder decoder{{}, InputEncoding::Utf8};

  bool colour = false;
  bool sixteenColours = false;
  int pairLimit = 0;
  short nextPair = 1;
  // The colour pair given to each (text colour 0..15, background 0..7);
  // 0 while not yet needed.
  std::array<short, 16 * 8> pairs{};

  ScreenModel latest; // the model as last presented
  ScreenModel drawn;  // what ncurses has been given
  bool drawnValid = false;
  bool tooSmall = false;

  int pendingBells = 0;
  int lastFrequency = 0;

  struct sigaction oldActions[std::size(kFatalSignals)] = {};
  struct sigaction oldWinch = {};
  std::terminate_handler oldTerminate = nullptr;

  // Draws the model, or the notice when the terminal is too small, after a
  // start or a change of size: everything is sent again.
  void showForSize();
  // Hands ncurses the cells of `latest` that differ from `drawn`.
  void drawChanges();
  short pairFor(int foreground, int background);
  void installSignalHandlers();
  [[noreturn]] static void terminalLost();
};

NcursesBackend::NcursesBackend() : state_(std::make_unique<State>()) {
  State &s = *state_;
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO))
    throw std::runtime_error("standard input and output must be a terminal");
  const char *term = std::getenv("TERM");
  if (term == nullptr || *term == '\0')
    throw std::runtime_error("TERM is not set; set it to your terminal type (for example "
                             "xterm-256color)");
  const std::string cannot = std::string("the terminal type '") + term +
                             "' cannot show a full screen; set TERM to your terminal";

  std::setlocale(LC_ALL, "");
  // Numbers in the data files are written the same way in every locale.
  std::setlocale(LC_NUMERIC, "C");
  const bool utf8 = localeIsUtf8();

  if (::tcgetattr(STDIN_FILENO, &gEmergency.shellModes) != 0)
    throw std::runtime_error("cannot read the terminal's settings");

  // Our handlers go in first: ncurses installs its own only where it finds
  // the default, and ours know how to restore without it.
  struct sigaction act {};
  act.sa_handler = onWindowChange;
  sigemptyset(&act.sa_mask);
  ::sigaction(SIGWINCH, &act, &s.oldWinch);

  s.screen = newterm(nullptr, stdout, stdin);
  if (s.screen == nullptr) {
    ::sigaction(SIGWINCH, &s.oldWinch, nullptr);
    throw std::runtime_error(cannot);
  }
  set_term(s.screen);
  if (capability("cup").empty()) {
    endwin();
    delscreen(s.screen);
    ::sigaction(SIGWINCH, &s.oldWinch, nullptr);
    throw std::runtime_error(cannot);
  }

  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  leaveok(stdscr, TRUE);
  scrollok(stdscr, FALSE);
  // Sends the description's keypad-transmit string, so the keys send what the
  // description lists; the decoder reads the bytes, never getch.
  keypad(stdscr, TRUE);
  // ncurses would otherwise cut an update short when input is waiting and
  // finish it only at the next refresh, which an unchanged model never asks for.
  typeahead(-1);

  // Eight bits in, no flow control, CR as CR: every byte reaches the decoder.
  termios modes{};
  if (::tcgetattr(STDIN_FILENO, &modes) == 0) {
    modes.c_iflag &= ~static_cast<tcflag_t>(ISTRIP | IXON | IXOFF | ICRNL | INLCR | IGNCR);
    modes.c_cflag = (modes.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB)) | CS8;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &modes);
    def_prog_mode();
  }

  if (has_colors() && start_color() == OK) {
    // Every cell names its colours; the terminal's own are left for the
    // notice and for the end of each update, which then costs fewer bytes.
    use_default_colors();
    s.colour = true;
    s.sixteenColours = COLORS >= 16;
    s.pairLimit = COLOR_PAIRS;
  }
  s.glyphs = buildGlyphs(utf8);
  s.decoder = KeyDecoder(describedKeys(), utf8 ? InputEncoding::Utf8 : InputEncoding::EightBit);

  const std::string restore =
      capability("sgr0") + capability("cnorm") + capability("rmkx") + capability("rmcup");
  gEmergency.length = std::min(restore.size(), sizeof gEmergency.bytes);
  std::memcpy(gEmergency.bytes, restore.data(), gEmergency.length);
  s.installSignalHandlers();
  gEmergency.armed = 1;

  s.showForSize();
}

NcursesBackend::~NcursesBackend() {
  State &s = *state_;
  gEmergency.armed = 0;
  endwin();
  delscreen(s.screen);
  for (std::size_t i = 0; i < std::size(kFatalSignals); ++i)
    ::sigaction(kFatalSignals[i], &s.oldActions[i], nullptr);
  ::sigaction(SIGWINCH, &s.oldWinch, nullptr);
  std::set_terminate(s.oldTerminate);
}

void NcursesBackend::State::installSignalHandlers() {
  struct sigaction act {};
  act.sa_handler = onFatalSignal;
  act.sa_flags = SA_RESETHAND;
  sigemptyset(&act.sa_mask);
  for (std::size_t i = 0; i < std::size(kFatalSignals); ++i)
    ::sigaction(kFatalSignals[i], &act, &oldActions[i]);
  oldTerminate = std::set_terminate(onTerminate);
  if (!gEmergency.atExitInstalled) {
    // A run that ends through exit() rather than by leaving main still gets
    // its terminal back.
    std::atexit(restoreAtExit);
    gEmergency.atExitInstalled = true;
  }
}

void NcursesBackend::State::showForSize() {
  tooSmall = LINES < kRows || COLS < kColumns;
  drawnValid = false;
  werase(stdscr);
  if (tooSmall) {
    const std::string size = std::to_string(COLS) + "x" + std::to_string(LINES);
    attrset(A_NORMAL);
    mvaddstr(0, 0, ("Pelkora needs 80x25; this terminal is " + size + ".").c_str());
    mvaddstr(1, 0, "Enlarge the window to go on.");
    clearok(curscr, TRUE);
    refresh();
    return;
  }
  clearok(curscr, TRUE);
  drawChanges();
}

short NcursesBackend::State::pairFor(int foreground, int background) {
  short &pair = pairs[foreground * 8 + background];
  if (pair == 0 && nextPair < pairLimit) {
    const short fg = sixteenColours
                         ? static_cast<short>(kTerminalColour[foreground & 7] + (foreground & 8))
                         : kTerminalColour[foreground & 7];
    if (init_pair(nextPair, fg, kTerminalColour[background]) == OK)
      pair = nextPair++;
  }
  // Past the terminal's last pair a colour shows in the default colours.
  return pair;
}

void NcursesBackend::State::drawChanges() {
  for (int row = 1; row <= kRows; ++row)
    for (int column = 1; column <= kColumns; ++column) {
      const Cell cell = latest.at(row, column);
      if (drawnValid && cell == drawn.at(row, column))
        continue;
      const Glyph &g = glyphs[cell.ch];
      attr_t attrs = g.attrs;
      short pair = 0;
      if (cell.blink())
        attrs |= A_BLINK;
      if (colour) {
        pair = pairFor(cell.foreground(), cell.background());
        if (!sixteenColours && cell.foreground() >= 8)
          attrs |= A_BOLD; // bright text where the terminal has 8 colours
      } else {
        if (cell.background() != 0)
          attrs |= A_REVERSE;
        if (cell.foreground() >= 8)
          attrs |= A_BOLD;
      }
      const wchar_t text[2] = {g.ch, L'\0'};
      cchar_t cc;
      setcchar(&cc, text, attrs, pair, nullptr);
      mvwadd_wchnstr(stdscr, row - 1, column - 1, &cc, 1);
    }
  drawn = latest;
  drawnValid = true;
  refresh();
}

void NcursesBackend::present(const ScreenModel &model) {
  State &s = *state_;
  if (!s.tooSmall && (!s.drawnValid || !(model == s.drawn))) {
    s.latest = model;
    s.drawChanges();
  } else {
    s.latest = model;
  }
  // One bell for each rising run of tones, rung once the frame is out.
  for (; s.pendingBells > 0; --s.pendingBells)
    beep();
}

std::optional<Key> NcursesBackend::pollKey() {
  State &s = *state_;
  while (true) {
    if (gEmergency.resized) {
      gEmergency.resized = 0;
      winsize ws{};
      if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
        resizeterm(ws.ws_row, ws.ws_col);
      s.showForSize();
    }
    if (auto key = s.decoder.next()) {
      // Keys typed while the screen cannot be seen would act unseen.
      if (s.tooSmall)
        continue;
      return key;
    }
    const int wait = s.decoder.waitMs();
    pollfd in{STDIN_FILENO, POLLIN, 0};
    const int ready = ::poll(&in, 1, wait > 0 ? wait : kIdleWaitMs);
    if (ready < 0) {
      if (errno == EINTR)
        continue; // a window change, handled above
      State::terminalLost();
    }
    if (ready == 0) {
      if (wait == 0)
        return std::nullopt;
      s.decoder.expire();
      continue;
    }
    if ((in.revents & POLLIN) == 0)
      State::terminalLost();
    char bytes[256];
    const ssize_t n = ::read(STDIN_FILENO, bytes, sizeof bytes);
    if (n > 0) {
      s.decoder.feed(std::string_view(bytes, static_cast<std::size_t>(n)));
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      State::terminalLost();
    }
  }
}

void NcursesBackend::State::terminalLost() {
  // No one can answer any more: leave as a hangup would, without a loop
  // that spins on a closed input.
  endwin();
  restoreTerminalNow();
  std::signal(SIGHUP, SIG_DFL);
  ::raise(SIGHUP);
  std::_Exit(129);
}

void NcursesBackend::playTone(int frequency, double) {
  State &s = *state_;
  // A warning beep is a rising sweep: a tone no higher than the one before
  // begins the next.
  if (s.lastFrequency == 0 || frequency <= s.lastFrequency)
    ++s.pendingBells;
  s.lastFrequency = frequency;
}

void NcursesBackend::hideCursor() {
  curs_set(0);
}

} // namespace pelkora
