// The terminal types people use, each sending its own bytes: every key of
// the main loop must reach the program as its PC key, whatever the terminal
// calls it, and the real program driven by those bytes must show its glyphs
// and colours and give the terminal back.
//
// tmux would send its own bytes for named keys, so each key goes in as the
// exact bytes the terminal type sends (its description's key strings, and
// where an emulator sends keys its description lacks, what it really sends).
// The key diagnostics program shows each key as the backend decoded it.

#include "e2e/tmux_session.h"
#include "screen/cp437.h"
#include "screen/memory_backend.h"
#include "support/scenario.h"
#include "title/title_screen.h"

#include <cstdio>
#include <cstring>
#include <thread>

namespace pelkora::e2e {
namespace {

const std::vector<std::string> kProgram = {PELKORA_BINARY};
const std::vector<std::string> kKeysProgram = {PELKORA_KEYS_BINARY};

// A key as the program receives it: a character or an extended key's PC
// scan code.
struct Arrival {
  bool extended;
  int code;
  friend bool operator==(Arrival, Arrival) = default;
};
std::ostream &operator<<(std::ostream &os, Arrival a) {
  return os << (a.extended ? "scan " : "char ") << a.code;
}

constexpr Arrival scanCode(int code) {
  return {true, code};
}
constexpr Arrival character(int code) {
  return {false, code};
}

struct KeyBytes {
  std::string key;
  std::string bytes;
  Arrival arrives;
};
using KeyTable = std::vector<KeyBytes>;

// The codes of the main key loop.
constexpr Arrival kF[11] = {{},           scanCode(59), scanCode(60), scanCode(61),
                            scanCode(62), scanCode(63), scanCode(64), scanCode(65),
                            scanCode(66), scanCode(67), scanCode(68)};
constexpr Arrival kCtrlF[5] = {{}, scanCode(94), scanCode(95), scanCode(96), scanCode(97)};
constexpr Arrival kUp = scanCode(72), kDown = scanCode(80), kLeft = scanCode(75),
                  kRight = scanCode(77), kPgUp = scanCode(73), kPgDn = scanCode(81),
                  kHome = scanCode(71), kEnd = scanCode(79), kIns = scanCode(82),
                  kDel = scanCode(83);
constexpr Arrival kEsc = character(27), kEnter = character(13), kBackspace = character(8);

KeyTable operator+(KeyTable a, const KeyTable &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// F5 to F10, PgUp, PgDn, Ins and Del as every type here sends them.
const KeyTable kVt220Keys = {
    {"F5", "\033[15~", kF[5]},  {"F6", "\033[17~", kF[6]},  {"F7", "\033[18~", kF[7]},
    {"F8", "\033[19~", kF[8]},  {"F9", "\033[20~", kF[9]},  {"F10", "\033[21~", kF[10]},
    {"PgUp", "\033[5~", kPgUp}, {"PgDn", "\033[6~", kPgDn}, {"Ins", "\033[2~", kIns},
    {"Del", "\033[3~", kDel},
};
const KeyTable kSs3FunctionKeys = {
    {"F1", "\033OP", kF[1]},
    {"F2", "\033OQ", kF[2]},
    {"F3", "\033OR", kF[3]},
    {"F4", "\033OS", kF[4]},
};
// xterm's Ctrl+F1..F4 (kf25..kf28 of its description).
const KeyTable kXtermCtrlF = {
    {"Ctrl+F1", "\033[1;5P", kCtrlF[1]},
    {"Ctrl+F2", "\033[1;5Q", kCtrlF[2]},
    {"Ctrl+F3", "\033[1;5R", kCtrlF[3]},
    {"Ctrl+F4", "\033[1;5S", kCtrlF[4]},
};
// The cursor keys with the keypad in transmit mode, as the program sets it.
const KeyTable kSs3Arrows = {
    {"Up", "\033OA", kUp},
    {"Down", "\033OB", kDown},
    {"Right", "\033OC", kRight},
    {"Left", "\033OD", kLeft},
};
const KeyTable kCsiArrows = {
    {"Up", "\033[A", kUp},
    {"Down", "\033[B", kDown},
    {"Right", "\033[C", kRight},
    {"Left", "\033[D", kLeft},
};
// Esc, Enter as CR, Backspace as DEL and as ^H whichever the type names.
const KeyTable kPlainKeys = {
    {"Esc", "\033", kEsc},
    {"Enter", "\r", kEnter},
    {"Backspace (DEL)", "\x7f", kBackspace},
    {"Backspace (^H)", "\b", kBackspace},
};

struct TerminalType {
  const char *term;
  bool sixteenColours;
  KeyTable keys;
  // The type can send Ctrl+F1: the program is then driven by it; otherwise
  // by F8's scheme keys, what the documentation names instead.
  bool hasCtrlF1;
};

const TerminalType kTypes[] = {
    {"tmux-256color", true,
     kSs3FunctionKeys + kVt220Keys + kXtermCtrlF + kSs3Arrows + kPlainKeys +
         KeyTable{{"Home", "\033[1~", kHome}, {"End", "\033[4~", kEnd}},
     true},
    {"xterm-256color", true,
     kSs3FunctionKeys + kVt220Keys + kXtermCtrlF + kSs3Arrows + kPlainKeys +
         KeyTable{{"Home", "\033OH", kHome},
                  {"End", "\033OF", kEnd},
                  {"keypad Enter", "\033OM", kEnter},
                  // Where the keypad's transmit mode is not honoured.
                  {"Up (normal mode)", "\033[A", kUp},
                  {"Left (normal mode)", "\033[D", kLeft},
                  {"Home (normal mode)", "\033[H", kHome},
                  {"End (normal mode)", "\033[F", kEnd},
                  // Older xterms' Ctrl+F1 and Ctrl+F4.
                  {"Ctrl+F1 (old xterm)", "\033O5P", kCtrlF[1]},
                  {"Ctrl+F4 (old xterm)", "\033O5S", kCtrlF[4]}},
     true},
    {"rxvt-unicode-256color", true,
     KeyTable{{"F1", "\033[11~", kF[1]},
              {"F2", "\033[12~", kF[2]},
              {"F3", "\033[13~", kF[3]},
              {"F4", "\033[14~", kF[4]},
              // What urxvt sends; its description does not list them.
              {"Ctrl+F1", "\033[11^", kCtrlF[1]},
              {"Ctrl+F2", "\033[12^", kCtrlF[2]},
              {"Ctrl+F3", "\033[13^", kCtrlF[3]},
              {"Ctrl+F4", "\033[14^", kCtrlF[4]},
              {"Home", "\033[7~", kHome},
              {"End", "\033[8~", kEnd},
              {"keypad Enter", "\033OM", kEnter}} +
         kVt220Keys + kCsiArrows + kPlainKeys,
     true},
    // GNU screen and tmux under TERM=screen pass Ctrl+F1..F4 on in the
    // outer terminal's xterm form; the description has no name for them.
    {"screen", false,
     kSs3FunctionKeys + kVt220Keys + kXtermCtrlF + kSs3Arrows + kPlainKeys +
         KeyTable{{"Home", "\033[1~", kHome}, {"End", "\033[4~", kEnd}},
     true},
    // The Linux console sends nothing at all for Ctrl+F1..F4.
    {"linux", false,
     KeyTable{{"F1", "\033[[A", kF[1]},
              {"F2", "\033[[B", kF[2]},
              {"F3", "\033[[C", kF[3]},
              {"F4", "\033[[D", kF[4]},
              {"F5", "\033[[E", kF[5]},
              {"Home", "\033[1~", kHome},
              {"End", "\033[4~", kEnd}} +
         KeyTable(kVt220Keys.begin() + 1, kVt220Keys.end()) + kCsiArrows + kPlainKeys,
     false},
    {"xterm", false,
     kSs3FunctionKeys + kVt220Keys + kXtermCtrlF + kSs3Arrows + kPlainKeys +
         KeyTable{{"Home", "\033OH", kHome}, {"End", "\033OF", kEnd}},
     true},
    // ansi describes the cursor keys, Home, Ins and ^H only; the others in
    // the common VT220 and xterm forms a terminal using it may well send.
    {"ansi", false,
     kCsiArrows + kPlainKeys +
         KeyTable{{"Home", "\033[H", kHome}, {"Ins", "\033[L", kIns}, {"End", "\033[F", kEnd}} +
         kSs3FunctionKeys + kVt220Keys + kXtermCtrlF,
     true},
};

// The newest line of the diagnostics log with that number, as an arrival.
std::optional<Arrival> logEntry(const std::string &screen, int number) {
  char mark[16];
  std::snprintf(mark, sizeof mark, "#%04d ", number);
  const std::size_t at = screen.find(mark);
  if (at == std::string::npos)
    return std::nullopt;
  char kind[8] = {};
  int code = -1;
  if (std::sscanf(screen.c_str() + at + std::strlen(mark), "%7s %d", kind, &code) != 2)
    return std::nullopt;
  return Arrival{std::string(kind) == "scan", code};
}

// The highest entry number on the log.
int lastEntry(const std::string &screen) {
  int last = 0;
  for (std::size_t at = screen.find('#'); at != std::string::npos; at = screen.find('#', at + 1)) {
    int n = 0;
    if (std::sscanf(screen.c_str() + at, "#%4d ", &n) == 1)
      last = std::max(last, n);
  }
  return last;
}

std::string visible(const std::string &bytes) {
  std::string out;
  for (const char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    char hex[8];
    if (b == 0x1b)
      out += "ESC";
    else if (b < 0x20 || b >= 0x7f)
      out += (std::snprintf(hex, sizeof hex, "<%02x>", b), hex);
    else
      out.push_back(static_cast<char>(b));
  }
  return out;
}

TEST(TerminalMatrixE2eTest, EveryKeyArrivesAsItsPcKeyUnderEveryTerminalType) {
  PELKORA_REQUIRE_TMUX();
  for (const TerminalType &type : kTypes) {
    SCOPED_TRACE(type.term);
    ScratchDir dir;
    TmuxSession tmux(dir.path(), kKeysProgram, SessionOptions{.term = type.term});
    ASSERT_TRUE(tmux.started()) << tmux.error();
    ASSERT_TRUE(tmux.waitForText("Pelkora keys")) << tmux.capture();
    int number = 0;
    for (const KeyBytes &k : type.keys) {
      SCOPED_TRACE(k.key + " sent as " + visible(k.bytes));
      tmux.sendBytes(k.bytes);
      ++number;
      char mark[16];
      std::snprintf(mark, sizeof mark, "#%04d ", number);
      if (!tmux.waitForText(mark, 2s)) {
        ADD_FAILURE() << "no key arrived\n" << tmux.capture();
        --number;
        continue;
      }
      const std::string screen = tmux.capture();
      EXPECT_EQ(logEntry(screen, number), std::optional(k.arrives)) << screen;
      // One key, not its bytes as several.
      if (const int last = lastEntry(screen); last > number) {
        ADD_FAILURE() << "arrived as " << last - number + 1 << " keys\n" << screen;
        number = last;
      }
    }
  }
}

// xterm sends Alt with a digit as one byte with the high bit set; it must be
// an extended key the loop ignores (the PC's Alt+1), never a character that
// would be typed into a field.
TEST(TerminalMatrixE2eTest, XtermEightBitAltDigitIsAnIgnoredKey) {
  PELKORA_REQUIRE_TMUX();
  for (const char *locale : {"C.UTF-8", "C"}) {
    SCOPED_TRACE(locale);
    ScratchDir dir;
    TmuxSession tmux(dir.path(), kKeysProgram, SessionOptions{.term = "xterm", .locale = locale});
    ASSERT_TRUE(tmux.started()) << tmux.error();
    ASSERT_TRUE(tmux.waitForText("Pelkora keys")) << tmux.capture();
    tmux.sendBytes("\xb1");
    ASSERT_TRUE(tmux.waitForText("#0001 ")) << tmux.capture();
    const std::string screen = tmux.capture();
    EXPECT_EQ(logEntry(screen, 1), std::optional(scanCode(120))) << screen;
    EXPECT_EQ(lastEntry(screen), 1) << screen;
  }
}

const std::string &bytesOf(const TerminalType &type, const std::string &key) {
  for (const KeyBytes &k : type.keys)
    if (k.key == key)
      return k.bytes;
  throw std::invalid_argument("no " + key + " for " + type.term);
}

// The real program, driven by the type's own bytes through a short session:
// a check typed and ticked, a colour change, the summary, the quit.
TEST(TerminalMatrixE2eTest, ProgramDrivenByEachTypesBytesShowsGlyphsColoursAndGivesTerminalBack) {
  PELKORA_REQUIRE_TMUX();
  for (const TerminalType &type : kTypes) {
    SCOPED_TRACE(type.term);
    ScratchDir dir;
    TmuxSession tmux(dir.path(), kProgram, SessionOptions{.term = type.term});
    ASSERT_TRUE(tmux.started()) << tmux.error();
    ASSERT_TRUE(tmux.waitForText("P E L K O R A")) << tmux.capture();
    {
      const std::string title = tmux.capture();
      EXPECT_NE(title.find("\u2584"), std::string::npos) << "lower half block\n" << title;
      EXPECT_NE(title.find("\u2591"), std::string::npos) << "light shade\n" << title;
    }
    tmux.sendBytes(" ");
    ASSERT_TRUE(tmux.waitForText("Checks")) << tmux.capture();

    tmux.sendBytes("1250");
    tmux.sendBytes(bytesOf(type, "Enter"));
    ASSERT_TRUE(tmux.waitForText(" 101")) << "the next number is proposed\n" << tmux.capture();
    tmux.sendBytes(bytesOf(type, "F4"));
    tmux.sendBytes("y");
    ASSERT_TRUE(tmux.waitForText("\u221a")) << "the check mark, code 251\n" << tmux.capture();
    {
      const auto screen = tmux.cells();
      EXPECT_EQ(cellAt(screen, 4, 18).ch, U'\u221a');
      EXPECT_EQ(textAt(screen, 4, 20, 14), " 100     12.50");
      EXPECT_EQ(textAt(screen, 5, 20, 4), " 101");
      expectColours(cellAt(screen, 3, 23), {0, 7}, type.sixteenColours);
    }

    if (type.hasCtrlF1) {
      // The background steps from 7 to 6.
      tmux.sendBytes(bytesOf(type, "Ctrl+F1"));
      bool changed = false;
      for (int i = 0; i < 100 && !changed; ++i, std::this_thread::sleep_for(20ms))
        changed = cellAt(tmux.cells(), 3, 23).bg == 3;
      const auto screen = tmux.cells();
      expectColours(cellAt(screen, 3, 23), {0, 6}, type.sixteenColours);
      expectColours(cellAt(screen, 4, 2), {11, 6}, type.sixteenColours);
    } else {
      // No Ctrl+F keys: F8's LCD scheme, dark grey text on black.
      tmux.sendBytes(bytesOf(type, "F8"));
      ASSERT_TRUE(tmux.waitForText("Monochrome")) << tmux.capture();
      tmux.sendBytes(bytesOf(type, "F2"));
      ASSERT_TRUE(tmux.waitForNoText("Monochrome")) << tmux.capture();
      const auto screen = tmux.cells();
      expectColours(cellAt(screen, 3, 23), {8, 0}, type.sixteenColours);
      expectColours(cellAt(screen, 4, 2), {3, 0}, type.sixteenColours);
    }

    tmux.sendBytes(bytesOf(type, "F9"));
    ASSERT_TRUE(tmux.waitForText("S U M M A R Y")) << tmux.capture();
    tmux.sendBytes(bytesOf(type, "Esc"));
    ASSERT_TRUE(tmux.waitForNoText("S U M M A R Y")) << tmux.capture();
    tmux.sendBytes(bytesOf(type, "Esc"));
    ASSERT_TRUE(tmux.waitForText("Are you sure you want to QUIT")) << tmux.capture();
    tmux.sendBytes("y");
    const auto end = tmux.waitForExit();
    ASSERT_TRUE(end) << tmux.capture();
    EXPECT_EQ(end->status, 0);
    EXPECT_TRUE(end->modesRestored) << "stty settings differ after the run";
    const PaneModes modes = tmux.modes();
    EXPECT_FALSE(modes.alternateScreen);
    EXPECT_TRUE(modes.cursorVisible);
    EXPECT_FALSE(modes.keypadCursor);
    EXPECT_FALSE(modes.keypad);
  }
}

// What differs between the pane and the screen model, cell by cell: the
// glyph of each code, its colours and blinking; the text colour of a blank
// is not seen and not compared. Empty when the pane shows the model.
std::string differences(const std::vector<PaneRow> &pane, const ScreenModel &model,
                        bool sixteenColours) {
  constexpr int kMap[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  std::string out;
  int count = 0;
  for (int row = 1; row <= kRows; ++row)
    for (int column = 1; column <= kColumns; ++column) {
      const Cell cell = model.at(row, column);
      const PaneCell shown = cellAt(pane, row, column);
      const char32_t glyph = cell.ch == 0 ? U' ' : cp437Glyph(cell.ch);
      const bool blank = glyph == U' ' || glyph == U'\u00a0';
      // tmux leaves blanks at the end of a row out of what it reports.
      if (blank && !isReported(pane, row, column))
        continue;
      const int fg = sixteenColours ? kMap[cell.foreground() & 7] + (cell.foreground() & 8)
                                    : kMap[cell.foreground() & 7];
      const bool bold = !sixteenColours && cell.foreground() >= 8;
      const bool same =
          (shown.ch == glyph || (blank && shown.ch == U' ')) &&
          shown.bg == kMap[cell.background()] &&
          (blank || (shown.fg == fg && shown.bold == bold && shown.blink == cell.blink()));
      if (same)
        continue;
      if (++count <= 5) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "(%d,%d): code %u fg %d bg %d blink %d shown U+%04X fg %d bg %d bold %d "
                      "blink %d\n",
                      row, column, static_cast<unsigned>(cell.ch), cell.foreground(),
                      cell.background(), cell.blink() ? 1 : 0, static_cast<unsigned>(shown.ch),
                      shown.fg, shown.bg, shown.bold ? 1 : 0, shown.blink ? 1 : 0);
        out += text;
      }
    }
  if (count > 5)
    out += "... " + std::to_string(count) + " cells differ\n";
  return out;
}

// Waits until the pane shows the model; the differences when it never does,
// with the pane as text.
std::string waitForModel(const TmuxSession &tmux, const ScreenModel &model, bool sixteenColours) {
  std::string last;
  for (int i = 0; i < 100; ++i) {
    last = differences(tmux.cells(), model, sixteenColours);
    if (last.empty())
      return last;
    std::this_thread::sleep_for(20ms);
  }
  return last + tmux.capture();
}

// A step of a run: keys for the memory backend's script, and the bytes a
// terminal sends for them.
struct Step {
  const char *script;
  std::string bytes;
};

// Every cell the terminal shows is the model's cell, through the title, the
// main screen, the panels opened and closed, the help's pages and the colour
// changes that redraw everything: the backend sends what changed and nothing
// is lost or moved.
TEST(TerminalMatrixE2eTest, PaneShowsTheModelCellForCellUnderEveryType) {
  PELKORA_REQUIRE_TMUX();
  for (const TerminalType &type : kTypes) {
    SCOPED_TRACE(type.term);
    ScratchDir dir;
    TmuxSession tmux(dir.path(), kProgram, SessionOptions{.term = type.term});
    ASSERT_TRUE(tmux.started()) << tmux.error();

    MemoryBackend titleBackend;
    Console titleConsole(titleBackend);
    titleConsole.clearScreen();
    showTitleScreen(titleConsole);
    const std::string title = waitForModel(tmux, titleConsole.model(), type.sixteenColours);
    EXPECT_TRUE(title.empty()) << "title\n" << title;

    testing::Scenario run;
    run.start();
    tmux.sendBytes(" ");
    const std::string mainScreen = waitForModel(tmux, run.console.model(), type.sixteenColours);
    EXPECT_TRUE(mainScreen.empty()) << "main screen\n" << mainScreen;

    std::vector<Step> steps = {{"{F9}", bytesOf(type, "F9")},
                               {"{Esc}", bytesOf(type, "Esc")},
                               {"{F10}", bytesOf(type, "F10")},
                               {"{PgDn}", bytesOf(type, "PgDn")},
                               {"{Esc}", bytesOf(type, "Esc")},
                               {"{F7}", bytesOf(type, "F7")},
                               {"{Esc}", bytesOf(type, "Esc")},
                               {"{F8}{F1}", bytesOf(type, "F8") + bytesOf(type, "F1")},
                               {"{F8}{F2}", bytesOf(type, "F8") + bytesOf(type, "F2")}};
    if (type.hasCtrlF1)
      steps.push_back({"{CF1}", bytesOf(type, "Ctrl+F1")});
    // The help viewer waits for its keys within one: each step's model is
    // that of a run of every key so far.
    std::string script;
    for (const Step &step : steps) {
      SCOPED_TRACE(step.script);
      script += step.script;
      testing::Scenario replay;
      replay.start();
      replay.play(script);
      tmux.sendBytes(step.bytes);
      const std::string shown = waitForModel(tmux, replay.console.model(), type.sixteenColours);
      EXPECT_TRUE(shown.empty()) << shown;
    }
  }
}

// Where the terminal shows its cursor, it stands where the console's output
// goes next, as a PC's cursor does: after the title's last line, and on a
// terminal that cannot hide it (ansi) after the text last drawn, mostly the
// field under the cursor; elsewhere it is hidden from the main screen on.
TEST(TerminalMatrixE2eTest, ShownCursorStandsAtTheOutputPosition) {
  PELKORA_REQUIRE_TMUX();
  for (const TerminalType &type : kTypes) {
    SCOPED_TRACE(type.term);
    ScratchDir dir;
    TmuxSession tmux(dir.path(), kProgram, SessionOptions{.term = type.term});
    ASSERT_TRUE(tmux.started()) << tmux.error();
    const bool canHide = std::string(type.term) != "ansi";
    // Waits until the cursor is shown there, 1-based; what tmux last said.
    auto waitForCursor = [&tmux](int row, int column) {
      const std::string want = "1 " + std::to_string(column - 1) + "," + std::to_string(row - 1);
      std::string last;
      for (int i = 0; i < 100 && last != want; ++i, std::this_thread::sleep_for(20ms))
        last = tmux.format("#{cursor_flag} #{cursor_x},#{cursor_y}");
      return last == want ? std::string() : "want " + want + ", shown " + last;
    };

    MemoryBackend titleBackend;
    Console titleConsole(titleBackend);
    titleConsole.clearScreen();
    showTitleScreen(titleConsole);
    ASSERT_TRUE(waitForModel(tmux, titleConsole.model(), type.sixteenColours).empty());
    EXPECT_EQ(waitForCursor(titleConsole.outputRow(), titleConsole.outputColumn()), "") << "title";

    std::string script;
    for (const Step &step :
         {Step{"", " "}, Step{"125", "125"}, Step{"{Down}", bytesOf(type, "Down")},
          Step{"{F9}", bytesOf(type, "F9")}}) {
      SCOPED_TRACE(step.script);
      script += step.script;
      testing::Scenario replay;
      replay.start();
      replay.play(script);
      tmux.sendBytes(step.bytes);
      ASSERT_TRUE(waitForModel(tmux, replay.console.model(), type.sixteenColours).empty());
      if (canHide)
        EXPECT_FALSE(tmux.modes().cursorVisible);
      else
        EXPECT_EQ(waitForCursor(replay.console.outputRow(), replay.console.outputColumn()), "");
    }
  }
}

} // namespace
} // namespace pelkora::e2e
