// The terminal backend. The terminal description (terminfo, the low-level
// part of ncurses) tells how to address the cursor, set colours and draw line
// characters; the backend itself compares the model with what it sent last
// and writes only the cells that changed, each update in one write, so a
// key costs the terminal a few dozen bytes and one wake-up.
// Keys are read as raw bytes and decoded by our own decoder, which knows the
// standard forms of keys that terminal descriptions leave out.

#include "terminal/terminal_backend.h"

#include "screen/cp437.h"
#include "screen/key_decoder.h"

#include <algorithm>
#include <array>
#include <cctype>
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
#include <string_view>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

// Last: the terminal description's header defines a macro for every
// capability name (lines, columns, bell...).
#include <curses.h>
#include <term.h>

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

bool hasFlag(const char *name) {
  return tigetflag(const_cast<char *>(name)) > 0;
}

int numberOf(const char *name) {
  return tigetnum(const_cast<char *>(name));
}

// A parameterised string with its parameters filled in; empty when the
// terminal has no such string.
std::string withParameters(const std::string &format, int a, int b = 0) {
  if (format.empty())
    return {};
  return withoutPadding(tiparm(format.c_str(), a, b));
}

// PC colour numbers 0..7 (blue 1, green 2, red 4) to the terminal's colours of
// the same name (red 1, green 2, blue 4).
constexpr int kTerminalColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Blanks in a row from which an erase and a move past them cost less than
// writing them.
constexpr int kShortestErase = 12;

// Video attributes as no_color_video counts them.
constexpr int kNoColourReverse = 4, kNoColourBlink = 8, kNoColourBold = 32;

// The letter of the VT100 line-drawing set for each line character; the
// terminal's acsc string says which of its characters draws it.
char lineLetter(LineGlyph g) {
  switch (g) {
  case LineGlyph::None:
    return 0;
  case LineGlyph::Block:
    return '0';
  case LineGlyph::Shade:
    return 'a';
  case LineGlyph::HorizontalLine:
    return 'q';
  case LineGlyph::VerticalLine:
    return 'x';
  case LineGlyph::UpperLeftCorner:
    return 'l';
  case LineGlyph::UpperRightCorner:
    return 'k';
  case LineGlyph::LowerLeftCorner:
    return 'm';
  case LineGlyph::LowerRightCorner:
    return 'j';
  case LineGlyph::LeftTee:
    return 't';
  case LineGlyph::RightTee:
    return 'u';
  case LineGlyph::TopTee:
    return 'w';
  case LineGlyph::BottomTee:
    return 'v';
  case LineGlyph::Cross:
    return 'n';
  case LineGlyph::TopScanLine:
    return 'o';
  case LineGlyph::BottomScanLine:
    return 's';
  case LineGlyph::Degree:
    return 'f';
  case LineGlyph::PlusMinus:
    return 'g';
  case LineGlyph::Bullet:
    return '~';
  case LineGlyph::Diamond:
    return '`';
  case LineGlyph::LeftArrow:
    return ',';
  case LineGlyph::RightArrow:
    return '+';
  case LineGlyph::UpArrow:
    return '-';
  case LineGlyph::DownArrow:
    return '.';
  case LineGlyph::LessEqual:
    return 'y';
  case LineGlyph::GreaterEqual:
    return 'z';
  case LineGlyph::Pi:
    return '{';
  case LineGlyph::Sterling:
    return '}';
  }
  return 0;
}

// What one code page 437 code is sent as on this terminal and locale.
struct Glyph {
  char bytes[MB_LEN_MAX > 8 ? MB_LEN_MAX : 8] = {' '};
  std::uint8_t length = 1;
  bool lineSet = false; // sent while the line-drawing set is selected
};

void appendUtf8(std::string &out, char32_t u) {
  if (u < 0x80) {
    out.push_back(static_cast<char>(u));
  } else if (u < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (u >> 6)));
    out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (u >> 12)));
    out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
  }
}

// The terminal's bytes for a character, or none when its character set
// cannot show it in one column. Every glyph of the code page is one column
// wide, so a UTF-8 terminal shows them all.
std::string encoded(char32_t u, bool utf8) {
  std::string out;
  if (utf8 || u < 0x80) {
    appendUtf8(out, u);
    return out;
  }
  const auto wc = static_cast<wchar_t>(u);
  if (::wcwidth(wc) != 1)
    return out;
  char buf[MB_LEN_MAX];
  std::mbstate_t state{};
  const std::size_t n = std::wcrtomb(buf, wc, &state);
  if (n == static_cast<std::size_t>(-1) || n == 0)
    return out;
  out.assign(buf, n);
  return out;
}

std::array<Glyph, 256> buildGlyphs(bool utf8, std::string_view acsc, bool haveLineSet) {
  std::array<Glyph, 256> glyphs{};
  for (int code = 0; code < 256; ++code) {
    const auto c = static_cast<std::uint8_t>(code);
    Glyph &g = glyphs[code];
    std::string bytes = encoded(cp437Glyph(c), utf8);
    bool lineSet = false;
    if (bytes.empty()) {
      const NarrowGlyph narrow = cp437NarrowGlyph(c);
      const char letter = lineLetter(narrow.line);
      // acsc pairs the set's letters with the characters the terminal draws
      // them with.
      for (std::size_t i = 0; haveLineSet && letter != 0 && i + 1 < acsc.size(); i += 2)
        if (acsc[i] == letter) {
          bytes.assign(1, acsc[i + 1]);
          lineSet = true;
          break;
        }
      if (bytes.empty())
        bytes.assign(1, narrow.ascii);
    }
    std::memcpy(g.bytes, bytes.data(), std::min(bytes.size(), sizeof g.bytes));
    g.length = static_cast<std::uint8_t>(std::min(bytes.size(), sizeof g.bytes));
    g.lineSet = lineSet;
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

// Whether the terminal takes UTF-8, by the locale settings the environment
// names, in the order the C library weighs them (LC_ALL, LC_CTYPE, LANG).
bool environmentSaysUtf8() {
  for (const char *name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char *value = std::getenv(name);
    if (value == nullptr || *value == '\0')
      continue;
    std::string codeset;
    if (const char *dot = std::strchr(value, '.'))
      for (const char *p = dot + 1; *p != '\0' && *p != '@'; ++p)
        if (*p != '-')
          codeset.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(*p))));
    return codeset == "utf8";
  }
  return false;
}

bool localeIsUtf8() {
  const char *codeset = nl_langinfo(CODESET);
  return codeset != nullptr &&
         (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

// The terminal's strings the backend draws with; empty where it has none.
struct Strings {
  std::string cup, clear, sgr0, origPair, bold, blink, reverse;
  std::string lineSetOn, lineSetOff, enableLineSet;
  std::string cursorOff, cursorOn, keypadOn, keypadOff, screenOn, screenOff;
  std::string ring, insertOn, insertOff, insertChar, insertChars;
  std::string right, erase; // parameterised: cursor right, erase characters
};

// How a cell looks: the terminal's colours and video attributes.
struct Pen {
  int foreground = -1, background = -1; // -1: the terminal's own
  bool bold = false, blink = false, reverse = false, lineSet = false;
  friend bool operator==(const Pen &, const Pen &) = default;
};

} // namespace

struct TerminalBackend::State {
  TERMINAL *terminal = nullptr;
  Strings str;
  std::array<Glyph, 256> glyphs{};
  KeyDecoder decoder{{}, InputEncoding::Utf8};

  bool colour = false;
  bool sixteenColours = false;
  int noColourVideo = 0;
  bool moveInVideo = true;      // the cursor may move with attributes on
  bool lastCellScrolls = false; // writing the bottom right cell scrolls
  // After the last column the next character goes on at the start of the
  // next row (automatic margins that wait for that character).
  bool wrapsAtMargin = false;
  // The colour strings for each terminal colour, made once.
  std::array<std::string, 16> foregrounds;
  std::array<std::string, 8> backgrounds;

  int screenRows = kRows, screenColumns = kColumns;
  ScreenModel latest; // the model as last presented
  ScreenModel drawn;  // what the terminal has been sent
  bool drawnValid = false;
  bool tooSmall = false;

  // What the terminal is known to be in; unknown before the first update.
  Pen pen;
  bool penKnown = false;
  // The pen of each attribute, plain and in the line-drawing set, made once;
  // which of them the terminal is in, -1 for none.
  std::array<Pen, 512> pens{};
  int penIndex = -1;
  int cursorRow = -1, cursorColumn = -1; // 0-based; -1 when unknown

  std::string out; // what the next write sends
  int pendingBells = 0;
  int lastFrequency = 0;

  struct sigaction oldActions[std::size(kFatalSignals)] = {};
  struct sigaction oldWinch = {};
  struct sigaction oldStop = {};
  std::terminate_handler oldTerminate = nullptr;

  void readStrings();
  // Draws the model, or the notice when the terminal is too small, after a
  // start or a change of size: everything is sent again.
  void showForSize();
  // Sends the cells of `latest` that differ from `drawn`.
  void drawChanges();
  Pen penFor(std::uint8_t attr, bool lineSet) const;
  void usePen(const Cell &cell, const Glyph &glyph);
  void usePen(const Pen &want);
  void resetPen();
  void moveTo(int row, int column);
  void putCell(int row, int column);
  void putGlyph(const Glyph &g);
  void putLastCell(int row, int column);
  int blankRun(int row, int column) const;
  void flush();
  void readSize();
  void installSignalHandlers();
  [[noreturn]] static void terminalLost();
};

void TerminalBackend::State::readStrings() {
  str.cup = capability("cup");
  str.clear = capability("clear");
  str.sgr0 = capability("sgr0");
  str.origPair = capability("op");
  // Attributes that cannot be turned off again without sgr0 are not used.
  if (!str.sgr0.empty()) {
    str.bold = capability("bold");
    str.blink = capability("blink");
    str.reverse = capability("rev");
  }
  str.lineSetOn = capability("smacs");
  str.lineSetOff = capability("rmacs");
  str.enableLineSet = capability("enacs");
  str.cursorOff = capability("civis");
  str.cursorOn = capability("cnorm");
  str.keypadOn = capability("smkx");
  str.keypadOff = capability("rmkx");
  str.screenOn = capability("smcup");
  str.screenOff = capability("rmcup");
  str.ring = capability("bel");
  if (str.ring.empty())
    str.ring = "\a";
  str.insertOn = capability("smir");
  str.insertOff = capability("rmir");
  str.insertChar = capability("ich1");
  str.insertChars = capability("ich");
  str.right = capability("cuf");
  // Erased cells take the background colour in force only where the
  // terminal says so (back_color_erase); elsewhere blanks are written.
  if (hasFlag("bce"))
    str.erase = capability("ech");
  moveInVideo = hasFlag("msgr");
  lastCellScrolls = hasFlag("am") && !hasFlag("xenl");
  wrapsAtMargin = hasFlag("am") && hasFlag("xenl");
  noColourVideo = std::max(0, numberOf("ncv"));

  // ANSI colour numbers (setaf, setab) or the older PC-ordered ones (setf,
  // setb), whichever the terminal has.
  std::string setForeground = capability("setaf"), setBackground = capability("setab");
  bool pcOrder = false;
  if (setForeground.empty() || setBackground.empty()) {
    setForeground = capability("setf");
    setBackground = capability("setb");
    pcOrder = true;
  }
  const int colours = numberOf("colors");
  colour = colours >= 8 && !setForeground.empty() && !setBackground.empty();
  sixteenColours = colour && colours >= 16;
  if (!colour)
    return;
  for (int pc = 0; pc < 16; ++pc) {
    if (pc >= 8 && !sixteenColours)
      break;
    const int base = pcOrder ? (pc & 7) : kTerminalColour[pc & 7];
    foregrounds[pc] = withParameters(setForeground, base + (pc & 8));
    if (pc < 8)
      backgrounds[pc] = withParameters(setBackground, base);
  }
}

TerminalBackend::TerminalBackend() : state_(std::make_unique<State>()) {
  State &s = *state_;
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO))
    throw std::runtime_error("standard input and output must be a terminal");
  const char *term = std::getenv("TERM");
  if (term == nullptr || *term == '\0')
    throw std::runtime_error("TERM is not set; set it to your terminal type (for example "
                             "xterm-256color)");
  const std::string cannot = std::string("the terminal type '") + term +
                             "' cannot show a full screen; set TERM to your terminal";

  // Only the character set comes from the environment: it decides how glyphs
  // and typed bytes are encoded. Every other category stays "C", so numbers
  // in the data files and the texts of errors read the same everywhere. A
  // UTF-8 terminal is written to without the C library's locale, which would
  // cost start-up the loading of the locale's tables; any other character
  // set is converted by the C library.
  bool utf8 = environmentSaysUtf8();
  if (!utf8) {
    std::setlocale(LC_CTYPE, "");
    utf8 = localeIsUtf8();
  }

  if (::tcgetattr(STDIN_FILENO, &gEmergency.shellModes) != 0)
    throw std::runtime_error("cannot read the terminal's settings");

  // Our handler goes in first, so a change of size during start-up is seen.
  struct sigaction act {};
  act.sa_handler = onWindowChange;
  sigemptyset(&act.sa_mask);
  ::sigaction(SIGWINCH, &act, &s.oldWinch);

  int error = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &error) != OK || cur_term == nullptr) {
    ::sigaction(SIGWINCH, &s.oldWinch, nullptr);
    throw std::runtime_error(cannot);
  }
  s.terminal = cur_term;
  s.readStrings();
  if (s.str.cup.empty()) {
    del_curterm(s.terminal);
    ::sigaction(SIGWINCH, &s.oldWinch, nullptr);
    throw std::runtime_error(cannot);
  }
  s.readSize();

  // Raw input, eight bits, no echo, no flow control, CR as CR: every byte
  // reaches the decoder and no key stops or suspends the program.
  termios modes = gEmergency.shellModes;
  modes.c_iflag &=
      ~static_cast<tcflag_t>(BRKINT | PARMRK | ISTRIP | IXON | IXOFF | ICRNL | INLCR | IGNCR);
  modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ISIG | IEXTEN | ECHO | ECHONL);
  modes.c_cflag = (modes.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB)) | CS8;
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &modes);

  s.glyphs = buildGlyphs(utf8, capability("acsc"), !s.str.lineSetOn.empty());
  for (int index = 0; index < static_cast<int>(s.pens.size()); ++index)
    s.pens[static_cast<std::size_t>(index)] =
        s.penFor(static_cast<std::uint8_t>(index / 2), index % 2 != 0);
  s.decoder = KeyDecoder(describedKeys(), utf8 ? InputEncoding::Utf8 : InputEncoding::EightBit);

  const std::string restore = s.str.lineSetOff + s.str.sgr0 + s.str.origPair + s.str.cursorOn +
                              s.str.keypadOff + s.str.screenOff;
  gEmergency.length = std::min(restore.size(), sizeof gEmergency.bytes);
  std::memcpy(gEmergency.bytes, restore.data(), gEmergency.length);
  s.installSignalHandlers();
  gEmergency.armed = 1;

  // The keypad's transmit mode makes the keys send what the description
  // lists. These strings go out with the first frame, in the same write:
  // nothing is drawn before it, since a blank screen sent now would only be
  // drawn over at once, and the key loop shows a frame before it reads.
  s.out.reserve(16384);
  s.out += s.str.screenOn + s.str.enableLineSet + s.str.keypadOn;
  s.tooSmall = s.screenRows < kRows || s.screenColumns < kColumns;
  if (s.tooSmall)
    s.showForSize();
}

TerminalBackend::~TerminalBackend() {
  State &s = *state_;
  gEmergency.armed = 0;
  s.resetPen();
  s.out += s.str.origPair + withParameters(s.str.cup, s.screenRows - 1, 0);
  s.out += s.str.cursorOn + s.str.keypadOff + s.str.screenOff;
  s.flush();
  ::tcsetattr(STDIN_FILENO, TCSANOW, &gEmergency.shellModes);
  del_curterm(s.terminal);
  for (std::size_t i = 0; i < std::size(kFatalSignals); ++i)
    ::sigaction(kFatalSignals[i], &s.oldActions[i], nullptr);
  ::sigaction(SIGWINCH, &s.oldWinch, nullptr);
  ::sigaction(SIGTSTP, &s.oldStop, nullptr);
  std::set_terminate(s.oldTerminate);
}

void TerminalBackend::State::installSignalHandlers() {
  struct sigaction act {};
  act.sa_handler = onFatalSignal;
  act.sa_flags = SA_RESETHAND;
  sigemptyset(&act.sa_mask);
  for (std::size_t i = 0; i < std::size(kFatalSignals); ++i)
    ::sigaction(kFatalSignals[i], &act, &oldActions[i]);
  // The keyboard cannot suspend a raw terminal; a stop sent from outside is
  // refused too, since the program would stop with the terminal still raw.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGTSTP, &ignore, &oldStop);
  oldTerminate = std::set_terminate(onTerminate);
  if (!gEmergency.atExitInstalled) {
    // A run that ends through exit() rather than by leaving main still gets
    // its terminal back.
    std::atexit(restoreAtExit);
    gEmergency.atExitInstalled = true;
  }
}

void TerminalBackend::State::readSize() {
  winsize ws{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    screenRows = ws.ws_row;
    screenColumns = ws.ws_col;
    return;
  }
  // No size from the terminal itself: the description's, else the PC's.
  const int rows = numberOf("lines"), cols = numberOf("cols");
  screenRows = rows > 0 ? rows : kRows;
  screenColumns = cols > 0 ? cols : kColumns;
}

void TerminalBackend::State::flush() {
  std::size_t sent = 0;
  while (sent < out.size()) {
    const ssize_t n = ::write(STDOUT_FILENO, out.data() + sent, out.size() - sent);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      pollfd o{STDOUT_FILENO, POLLOUT, 0};
      ::poll(&o, 1, 100);
    } else {
      break; // the terminal is gone; the next read notices
    }
  }
  out.clear();
}

void TerminalBackend::State::showForSize() {
  tooSmall = screenRows < kRows || screenColumns < kColumns;
  drawnValid = false;
  if (!tooSmall) {
    drawChanges();
    flush();
    return;
  }
  resetPen();
  out += str.origPair + str.clear;
  cursorRow = cursorColumn = -1;
  const std::string size = std::to_string(screenColumns) + "x" + std::to_string(screenRows);
  const std::string notice[] = {"Pelkora needs 80x25; this terminal is " + size + ".",
                                "Enlarge the window to go on."};
  for (int i = 0; i < 2 && i < screenRows; ++i) {
    moveTo(i, 0);
    out += notice[i].substr(0, static_cast<std::size_t>(std::max(0, screenColumns - 1)));
    cursorRow = cursorColumn = -1;
  }
  flush();
}

Pen TerminalBackend::State::penFor(std::uint8_t attr, bool lineSet) const {
  const Cell cell{' ', attr};
  Pen p;
  p.lineSet = lineSet;
  p.blink = cell.blink() && !str.blink.empty();
  if (colour) {
    p.foreground = sixteenColours ? cell.foreground() : (cell.foreground() & 7);
    p.background = cell.background();
    // Bright text where the terminal has 8 colours.
    p.bold = !sixteenColours && cell.foreground() >= 8 && !str.bold.empty();
    if ((noColourVideo & kNoColourBold) != 0)
      p.bold = false;
    if ((noColourVideo & kNoColourBlink) != 0)
      p.blink = false;
  } else {
    p.reverse = cell.background() != 0 && !str.reverse.empty();
    p.bold = cell.foreground() >= 8 && !str.bold.empty();
  }
  return p;
}

void TerminalBackend::State::usePen(const Cell &cell, const Glyph &glyph) {
  const int index = cell.attr * 2 + (glyph.lineSet ? 1 : 0);
  if (index == penIndex)
    return;
  usePen(pens[static_cast<std::size_t>(index)]);
  penIndex = index;
}

// Back to the terminal's plain text, with the line-drawing set off.
void TerminalBackend::State::resetPen() {
  if (!penKnown || pen.lineSet)
    out += str.lineSetOff;
  out += str.sgr0;
  pen = Pen{};
  penKnown = true;
  penIndex = -1;
}

void TerminalBackend::State::usePen(const Pen &want) {
  if (penKnown && pen == want)
    return;
  // An attribute can only be turned off together with all the others.
  if (!penKnown || (pen.bold && !want.bold) || (pen.blink && !want.blink) ||
      (pen.reverse && !want.reverse))
    resetPen();
  if (want.bold && !pen.bold)
    out += str.bold;
  if (want.blink && !pen.blink)
    out += str.blink;
  if (want.reverse && !pen.reverse)
    out += str.reverse;
  if (want.foreground >= 0 && want.foreground != pen.foreground)
    out += foregrounds[static_cast<std::size_t>(want.foreground)];
  if (want.background >= 0 && want.background != pen.background)
    out += backgrounds[static_cast<std::size_t>(want.background)];
  if (want.lineSet != pen.lineSet)
    out += want.lineSet ? str.lineSetOn : str.lineSetOff;
  pen = want;
  penIndex = -1;
}

void TerminalBackend::State::moveTo(int row, int column) {
  if (row == cursorRow && column == cursorColumn)
    return;
  // Standing behind the last column, the next character starts the next row.
  if (cursorColumn == screenColumns && row == cursorRow + 1 && column == 0) {
    cursorRow = row;
    cursorColumn = 0;
    return;
  }
  if (!moveInVideo && penKnown && (pen.bold || pen.blink || pen.reverse))
    resetPen();
  std::string move = withParameters(str.cup, row, column);
  // Along the row, the shorter way where there is one.
  if (row == cursorRow && cursorColumn >= 0 && column > cursorColumn && !str.right.empty()) {
    std::string right = withParameters(str.right, column - cursorColumn);
    if (right.size() < move.size())
      move = std::move(right);
  }
  out += move;
  cursorRow = row;
  cursorColumn = column;
}

void TerminalBackend::State::putGlyph(const Glyph &g) {
  out.append(g.bytes, g.length);
  if (++cursorColumn < screenColumns)
    return;
  // At the margin: where the cursor stands depends on the terminal.
  if (!wrapsAtMargin || cursorRow + 1 >= screenRows)
    cursorRow = cursorColumn = -1;
}

void TerminalBackend::State::putCell(int row, int column) {
  const Cell cell = latest.at(row + 1, column + 1);
  const Glyph &g = glyphs[cell.ch];
  if (lastCellScrolls && row == screenRows - 1 && column == screenColumns - 1)
    return putLastCell(row, column);
  moveTo(row, column);
  usePen(cell, g);
  putGlyph(g);
}

// Writing the bottom right cell of a terminal that wraps at once would
// scroll the screen: the cell's character is written one to the left, then
// the character of that cell is inserted before it. Without a way to insert
// the cell stays as it is.
void TerminalBackend::State::putLastCell(int row, int column) {
  if (column == 0 || (str.insertChar.empty() && str.insertChars.empty() &&
                      (str.insertOn.empty() || str.insertOff.empty())))
    return;
  const Cell last = latest.at(row + 1, column + 1);
  const Cell before = latest.at(row + 1, column);
  moveTo(row, column - 1);
  usePen(last, glyphs[last.ch]);
  putGlyph(glyphs[last.ch]);
  moveTo(row, column - 1);
  usePen(before, glyphs[before.ch]);
  if (!str.insertOn.empty() && !str.insertOff.empty()) {
    out += str.insertOn;
    out.append(glyphs[before.ch].bytes, glyphs[before.ch].length);
    out += str.insertOff;
  } else {
    out += str.insertChar.empty() ? withParameters(str.insertChars, 1) : str.insertChar;
    out.append(glyphs[before.ch].bytes, glyphs[before.ch].length);
  }
  cursorRow = cursorColumn = -1;
}

// Blanks from a column on in the same colours, changed or not, that one
// erase can show; 0 where the cell is no such blank.
int TerminalBackend::State::blankRun(int row, int column) const {
  const Cell first = latest.at(row + 1, column + 1);
  const Glyph &g = glyphs[first.ch];
  const Pen &p = pens[static_cast<std::size_t>(first.attr) * 2];
  if (g.length != 1 || g.bytes[0] != ' ' || g.lineSet || p.bold || p.blink || p.reverse)
    return 0;
  int n = 1;
  while (column + n < kColumns) {
    const Cell next = latest.at(row + 1, column + n + 1);
    if (next.attr != first.attr || glyphs[next.ch].length != 1 || glyphs[next.ch].bytes[0] != ' ')
      break;
    ++n;
  }
  return n;
}

void TerminalBackend::State::drawChanges() {
  if (!drawnValid) {
    resetPen();
    out += str.clear;
    cursorRow = cursorColumn = str.clear.empty() ? -1 : 0;
  }
  for (int row = 0; row < kRows; ++row)
    for (int column = 0; column < kColumns;) {
      if (drawnValid && latest.at(row + 1, column + 1) == drawn.at(row + 1, column + 1)) {
        ++column;
        continue;
      }
      // A long run of blanks costs one erase (and a move past it) instead of
      // a byte a cell. The erase leaves the cursor where it is.
      if (const int run = str.erase.empty() ? 0 : blankRun(row, column); run >= kShortestErase) {
        // Behind the last column the cursor has not yet gone on to the next
        // row: only a character takes it there, so the erase needs a move.
        if (cursorColumn == screenColumns)
          cursorRow = cursorColumn = -1;
        moveTo(row, column);
        usePen(latest.at(row + 1, column + 1), glyphs[' ']);
        out += withParameters(str.erase, run);
        column += run;
        continue;
      }
      putCell(row, column);
      ++column;
    }
  drawn = latest;
  drawnValid = true;
}

void TerminalBackend::present(const ScreenModel &model) {
  State &s = *state_;
  s.latest = model;
  if (!s.tooSmall && (!s.drawnValid || !(model == s.drawn)))
    s.drawChanges();
  // One bell for each rising run of tones, rung once the frame is out.
  for (; s.pendingBells > 0; --s.pendingBells)
    s.out += s.str.ring;
  if (!s.out.empty())
    s.flush();
}

std::optional<Key> TerminalBackend::pollKey() {
  State &s = *state_;
  while (true) {
    if (gEmergency.resized) {
      gEmergency.resized = 0;
      s.readSize();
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

void TerminalBackend::State::terminalLost() {
  // No one can answer any more: leave as a hangup would, without a loop
  // that spins on a closed input.
  restoreTerminalNow();
  std::signal(SIGHUP, SIG_DFL);
  ::raise(SIGHUP);
  std::_Exit(129);
}

void TerminalBackend::playTone(int frequency, double) {
  State &s = *state_;
  // A warning beep is a rising sweep: a tone no higher than the one before
  // begins the next.
  if (s.lastFrequency == 0 || frequency <= s.lastFrequency)
    ++s.pendingBells;
  s.lastFrequency = frequency;
}

void TerminalBackend::hideCursor() {
  // Sent with the next update.
  state_->out += state_->str.cursorOff;
}

} // namespace pelkora
