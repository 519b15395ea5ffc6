// The frame writer without a terminal: its bytes are played on a small
// emulator of the escape sequences the test descriptions give, and the
// emulated screen must show the model cell for cell.

#include "terminal/frame_writer.h"

#include "screen/screen_model.h"
#include "terminal/capabilities.h"
#include "terminal/glyphs.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace pelkora {
namespace {

// A terminal description held in a table.
struct TableReader : DescriptionReader {
  std::map<std::string, std::string> strings;
  std::set<std::string> flags;
  std::map<std::string, int> numbers;
  std::string string(const char *name) const override {
    const auto it = strings.find(name);
    return it == strings.end() ? std::string() : it->second;
  }
  bool flag(const char *name) const override { return flags.count(name) != 0; }
  int number(const char *name) const override {
    const auto it = numbers.find(name);
    return it == numbers.end() ? -1 : it->second;
  }
};

TableReader commonStrings() {
  TableReader r;
  r.strings = {
      {"cup", "\033[%i%p1%d;%p2%dH"},
      {"clear", "\033[H\033[2J"},
      {"sgr0", "\033(B\033[m"},
      {"op", "\033[39;49m"},
      {"bold", "\033[1m"},
      {"blink", "\033[5m"},
      {"rev", "\033[7m"},
      {"smacs", "\033(0"},
      {"rmacs", "\033(B"},
      {"acsc", "``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~00"},
      {"cuf", "\033[%p1%dC"},
      {"smir", "\033[4h"},
      {"rmir", "\033[4l"},
  };
  return r;
}

// A terminal of today: 256 colours, margins that wait for the next
// character, erase in the background colour, UTF-8.
TableReader modernTerminal() {
  TableReader r = commonStrings();
  r.strings["setaf"] = "\033[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m";
  r.strings["setab"] = "\033[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e48;5;%p1%d%;m";
  r.strings["ech"] = "\033[%p1%dX";
  r.flags = {"am", "xenl", "bce", "msgr"};
  r.numbers = {{"colors", 256}};
  return r;
}

// An older one: 8 colours, bright text in bold, and a cursor that wraps as
// soon as the last column is written, so the bottom right cell scrolls.
TableReader olderTerminal() {
  TableReader r = commonStrings();
  r.strings["setaf"] = "\033[3%p1%dm";
  r.strings["setab"] = "\033[4%p1%dm";
  r.flags = {"am"};
  r.numbers = {{"colors", 8}};
  return r;
}

// The older one again, addressing the cursor with HVP rather than the usual
// CUP: the moves must come from the description, whatever form it gives.
TableReader olderTerminalWithHvp() {
  TableReader r = olderTerminal();
  r.strings["cup"] = "\033[%i%p1%d;%p2%df";
  return r;
}

struct Shown {
  std::string bytes; // the character as sent
  bool lineSet = false;
  int fg = -1, bg = -1;
  bool bold = false, blink = false, reverse = false, underline = false;
  friend bool operator==(const Shown &, const Shown &) = default;
};

// Plays the escape sequences the tables above use on an 80x25 grid.
class Emulator {
public:
  Emulator(bool lastCellScrolls, bool wrapsAtMargin)
      : lastCellScrolls_(lastCellScrolls), wrapsAtMargin_(wrapsAtMargin) {
    clear();
  }

  void play(const std::string &out) {
    for (std::size_t i = 0; i < out.size();) {
      const auto b = static_cast<unsigned char>(out[i]);
      if (b == 0x1B) {
        i = escape(out, i + 1);
      } else {
        std::size_t length = 1;
        if (!lineSet_ && b >= 0xC0)
          length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        put(out.substr(i, length));
        i += length;
      }
    }
  }

  const Shown &at(int row, int column) const {
    return cells_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
  }
  bool scrolled = false;
  std::vector<std::string> faults;

private:
  std::size_t escape(const std::string &out, std::size_t i) {
    if (out[i] == '(') {
      lineSet_ = out[i + 1] == '0';
      return i + 2;
    }
    if (out[i] != '[') {
      faults.push_back("unknown escape");
      return i + 1;
    }
    std::vector<int> params(1, 0);
    for (++i; i < out.size(); ++i) {
      const char c = out[i];
      if (c >= '0' && c <= '9') {
        params.back() = params.back() * 10 + (c - '0');
      } else if (c == ';') {
        params.push_back(0);
      } else {
        command(c, params);
        return i + 1;
      }
    }
    faults.push_back("cut sequence");
    return i;
  }

  void command(char final, const std::vector<int> &p) {
    switch (final) {
    case 'H':
    case 'f':
      row_ = std::max(1, p[0]) - 1;
      column_ = std::max(1, p.size() > 1 ? p[1] : 1) - 1;
      pendingWrap_ = false;
      break;
    case 'J':
      clear();
      break;
    case 'C':
      column_ = std::min(79, column_ + std::max(1, p[0]));
      pendingWrap_ = false;
      break;
    case 'X':
      for (int c = column_; c < column_ + std::max(1, p[0]) && c < 80; ++c)
        cell(row_, c) = blank();
      break;
    case 'h':
    case 'l':
      if (p[0] == 4)
        insert_ = final == 'h';
      break;
    case 'm':
      for (std::size_t k = 0; k < p.size(); ++k) {
        const int v = p[k];
        if (v == 0) {
          pen_ = Shown{};
        } else if (v == 1) {
          pen_.bold = true;
        } else if (v == 4) {
          pen_.underline = true;
        } else if (v == 5) {
          pen_.blink = true;
        } else if (v == 7) {
          pen_.reverse = true;
        } else if (v >= 30 && v <= 37) {
          pen_.fg = v - 30;
        } else if (v == 39) {
          pen_.fg = -1;
        } else if (v >= 40 && v <= 47) {
          pen_.bg = v - 40;
        } else if (v == 49) {
          pen_.bg = -1;
        } else if (v >= 90 && v <= 97) {
          pen_.fg = v - 90 + 8;
        } else {
          faults.push_back("unknown attribute " + std::to_string(v));
        }
      }
      break;
    default:
      faults.push_back(std::string("unknown sequence ") + final);
    }
  }

  Shown blank() const {
    Shown s;
    s.bytes = " ";
    s.bg = pen_.bg;
    return s;
  }

  void clear() {
    for (auto &row : cells_)
      row.fill(blank());
  }

  void put(const std::string &bytes) {
    if (pendingWrap_) {
      pendingWrap_ = false;
      if (row_ == 24)
        scrolled = true;
      else
        ++row_;
      column_ = 0;
    }
    if (insert_)
      for (int c = 79; c > column_; --c)
        cell(row_, c) = cell(row_, c - 1);
    Shown s = pen_;
    s.bytes = bytes;
    s.lineSet = lineSet_;
    cell(row_, column_) = s;
    if (column_ < 79) {
      ++column_;
    } else if (wrapsAtMargin_) {
      pendingWrap_ = true;
    } else if (lastCellScrolls_) {
      if (row_ == 24 && !insert_)
        scrolled = true;
      row_ = std::min(24, row_ + 1);
      column_ = 0;
    }
  }

  Shown &cell(int row, int column) {
    return cells_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
  }

  bool lastCellScrolls_, wrapsAtMargin_;
  std::array<std::array<Shown, 80>, 25> cells_{};
  Shown pen_;
  int row_ = 0, column_ = 0;
  bool pendingWrap_ = false, lineSet_ = false, insert_ = false;
};

constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

struct TerminalSetup {
  const char *name;
  TableReader reader;
  bool utf8;
};

std::vector<TerminalSetup> setups() {
  return {{"modern, UTF-8", modernTerminal(), true},
          {"older, ASCII", olderTerminal(), false},
          {"older, addressed with HVP", olderTerminalWithHvp(), false}};
}

// What the model's cell must look like on the terminal `caps` describes.
Shown expected(const Capabilities &caps, const GlyphTable &glyphs, Cell cell) {
  Shown s;
  const Glyph &g = glyphs[cell.ch];
  s.bytes.assign(g.bytes, g.length);
  s.lineSet = g.lineSet;
  s.bg = kAnsi[cell.background()];
  const int fg = cell.foreground();
  s.fg = kAnsi[fg & 7] + (caps.sixteenColours ? (fg & 8) : 0);
  s.bold = !caps.sixteenColours && fg >= 8;
  s.blink = cell.blink();
  return s;
}

struct Harness {
  explicit Harness(const TerminalSetup &setup)
      : caps(describeTerminal(setup.reader)),
        glyphs(buildGlyphs(setup.utf8, caps.lineSetPairs, !caps.str.lineSetOn.empty())),
        writer(caps, glyphs), screen(caps.lastCellScrolls, caps.wrapsAtMargin) {}

  std::string frame(const ScreenModel *previous, const ScreenModel &next) {
    std::string out;
    writer.writeFrame(previous, next, out);
    screen.play(out);
    return out;
  }

  ::testing::AssertionResult shows(const ScreenModel &model) const {
    if (!screen.faults.empty())
      return ::testing::AssertionFailure() << screen.faults.front();
    if (screen.scrolled)
      return ::testing::AssertionFailure() << "the screen scrolled";
    for (int row = 0; row < kRows; ++row)
      for (int column = 0; column < kColumns; ++column) {
        const Cell cell = model.at(row + 1, column + 1);
        // The one cell a terminal without a way to insert cannot show.
        if (caps.lastCellScrolls && row == kRows - 1 && column == kColumns - 1 &&
            caps.str.insertOn.empty())
          continue;
        Shown want = expected(caps, glyphs, cell);
        Shown got = screen.at(row, column);
        // A blank shows no text colour: an erased cell is as good as one
        // written.
        if (want.bytes == " " && !want.lineSet && !want.reverse)
          want.fg = got.fg, want.bold = got.bold, want.blink = got.blink;
        if (!(got == want))
          return ::testing::AssertionFailure()
                 << "row " << row + 1 << " column " << column + 1 << ": code " << int{cell.ch}
                 << " attribute " << int{cell.attr};
      }
    return ::testing::AssertionSuccess();
  }

  Capabilities caps;
  GlyphTable glyphs;
  FrameWriter writer;
  Emulator screen;
};

ScreenModel randomModel(std::mt19937 &random) {
  ScreenModel model;
  for (int row = 1; row <= kRows; ++row)
    for (int column = 1; column <= kColumns; ++column)
      model.at(row, column) = {static_cast<std::uint8_t>(random() % 256),
                               static_cast<std::uint8_t>(random() % 256)};
  return model;
}

// Frames of few changes, of long blank runs and of whole new screens, the
// bottom right cell among the changes half the time, each played on the
// emulator on top of the last.
TEST(FrameWriterTest, EveryFrameShowsTheModelWithoutScrolling) {
  for (const TerminalSetup &setup : setups()) {
    SCOPED_TRACE(setup.name);
    Harness h(setup);
    std::mt19937 random(7);
    ScreenModel shown;
    h.frame(nullptr, shown);
    ASSERT_TRUE(h.shows(shown));
    for (int step = 0; step < 300; ++step) {
      SCOPED_TRACE(step);
      ScreenModel next = step % 50 == 49 ? randomModel(random) : shown;
      const int changes = static_cast<int>(random() % 30);
      for (int k = 0; k < changes; ++k) {
        Cell &cell = next.at(1 + static_cast<int>(random() % kRows),
                             1 + static_cast<int>(random() % kColumns));
        cell = {static_cast<std::uint8_t>(random() % 256),
                static_cast<std::uint8_t>(random() % 256)};
      }
      if (step % 2 == 0)
        next.at(kRows, kColumns) = {static_cast<std::uint8_t>('A' + step % 26),
                                    static_cast<std::uint8_t>(random() % 256)};
      if (step % 7 == 0) {
        // A blank run long enough to be erased rather than written.
        const int row = 1 + static_cast<int>(random() % kRows);
        const auto attr = static_cast<std::uint8_t>(random() % 128);
        for (int column = 30; column <= 60; ++column)
          next.at(row, column) = {' ', attr};
      }
      h.frame(&shown, next);
      ASSERT_TRUE(h.shows(next));
      shown = next;
    }
    // After the terminal was used by someone else: drawn whole again.
    h.writer.forget();
    h.screen.play("\033[5;5H\033[31;42mjunk");
    h.frame(nullptr, shown);
    EXPECT_TRUE(h.shows(shown));
  }
}

TEST(FrameWriterTest, OnlyWhatChangedIsSentAndThePenIsKept) {
  Harness h(setups()[0]);
  ScreenModel model;
  h.frame(nullptr, model);
  EXPECT_EQ(h.frame(&model, model), "") << "nothing changed, nothing sent";

  ScreenModel next = model;
  next.at(5, 10) = {'X', 0x07};
  // Grey on black is the pen of the blank screen already.
  EXPECT_EQ(h.frame(&model, next), "\033[5;10HX");

  ScreenModel coloured = next;
  coloured.at(5, 11) = {'Y', 0x1E}; // yellow on blue
  coloured.at(5, 12) = {'Z', 0x1E};
  EXPECT_EQ(h.frame(&next, coloured), "\033[93m\033[44mYZ") << "the cursor is already there";

  ScreenModel further = coloured;
  further.at(5, 40) = {'W', 0x1E};
  EXPECT_EQ(h.frame(&coloured, further), "\033[27CW") << "the shorter move right, same pen";

  ScreenModel blinking = further;
  blinking.at(6, 1) = {'B', 0x9E};
  blinking.at(6, 2) = {'C', 0x1E};
  // Blink cannot be turned off alone: the pen is reset and set again.
  EXPECT_EQ(h.frame(&further, blinking), "\033[6;1H\033[5mB\033(B\033[m\033[93m\033[44mC");
  EXPECT_TRUE(h.shows(blinking));
}

// A terminal without colours shows the colours as video attributes. The
// field under the cursor, blinking text on the cursor colour, must stand out
// from the text around it where blink is not shown (a terminal set not to
// blink, or one without it), in every colour scheme.
TEST(FrameWriterTest, WithoutColoursTheHighlightShowsWithoutBlink) {
  const struct {
    const char *name;
    std::uint8_t text, highlight; // attributes: background << 4 | foreground, blink 0x80
  } schemes[] = {
      {"monochrome: black on grey, cursor cyan", 0x70, 0xB0},
      {"LCD: dark grey on black, cursor cyan", 0x08, 0xB8},
      {"cursor colour the background's", 0x70, 0xF0},
      {"cursor colour black", 0x70, 0x80},
  };
  TableReader vt100 = commonStrings();
  vt100.strings["smul"] = "\033[4m";
  vt100.flags = {"am", "xenl"};
  TableReader withoutBlink = vt100;
  withoutBlink.strings.erase("blink");
  for (const TableReader &reader : {vt100, withoutBlink}) {
    for (const auto &scheme : schemes) {
      SCOPED_TRACE(scheme.name);
      Harness h({"without colours", reader, false});
      ASSERT_FALSE(h.caps.colour);
      ScreenModel model;
      for (int column = 1; column <= 9; ++column) {
        model.at(4, column) = {'5', scheme.text};
        model.at(5, column) = {'5', scheme.highlight};
      }
      model.at(5, 1) = {' ', scheme.highlight}; // a blank in the field shows too
      model.at(4, 1) = {' ', scheme.text};
      h.frame(nullptr, model);
      ASSERT_TRUE(h.screen.faults.empty()) << h.screen.faults.front();
      for (int column = 0; column < 9; ++column) {
        Shown text = h.screen.at(3, column);
        Shown highlight = h.screen.at(4, column);
        text.blink = highlight.blink = false;
        EXPECT_FALSE(text == highlight) << "column " << column + 1;
      }
    }
  }
}

// The rows the console has not written to are the same as shown: the frame
// does not look at them.
TEST(FrameWriterTest, OnlyTheRowsNamedAreCompared) {
  Harness h(setups()[0]);
  ScreenModel model;
  h.frame(nullptr, model);
  ScreenModel next = model;
  next.at(3, 1) = {'A', 0x07};
  next.at(9, 1) = {'B', 0x07};
  std::string out;
  h.writer.writeFrame(&model, next, out, rowBit(9));
  EXPECT_EQ(out, "\033[9;1HB");
}

TEST(FrameWriterTest, EightColourTerminalShowsBrightTextInBold) {
  Harness h(setups()[1]);
  ScreenModel model;
  h.frame(nullptr, model);
  ScreenModel next = model;
  next.at(1, 1) = {'A', 0x1E};
  EXPECT_EQ(h.frame(&model, next), "\033[1;1H\033[1m\033[33m\033[44mA");
  EXPECT_TRUE(h.shows(next));
}

TEST(FrameWriterTest, GlyphsAreUtf8OrTheLineSetOrAscii) {
  ScreenModel model;
  ScreenModel next = model;
  next.at(3, 3) = {0xDB, 0x07}; // full block
  next.at(3, 4) = {0xB1, 0x07}; // medium shade
  next.at(3, 5) = {0x9C, 0x07}; // pound sign
  {
    Harness h(setups()[0]);
    h.frame(nullptr, model);
    EXPECT_EQ(h.frame(&model, next), "\033[3;3H\u2588\u2592\u00a3");
  }
  {
    // Without UTF-8: the line set draws block and shade, and is left again
    // before plain text.
    Harness h(setups()[1]);
    h.frame(nullptr, model);
    const std::string out = h.frame(&model, next);
    EXPECT_EQ(out.substr(0, out.find("\033(B")), "\033[3;3H\033(00a}");
    EXPECT_TRUE(h.shows(next));
  }
}

// A description may pair line-drawing letters with control characters (the
// PC's own codes, in ansi's acsc). Sent, they would act on any other
// terminal, and the help file's bytes reach them: the stand-in is sent.
TEST(FrameWriterTest, NoGlyphIsAControlCharacter) {
  const std::string ansiPairs = "+\020,\021-\030.\0310\333`\004a\261f\370g\361h\260j\331k\277"
                                "l\332m\300n\305o~p\304q\304r\304s_t\303u\264v\301w\302x\263y"
                                "\363z\362{\343|\330}\234~\376";
  for (const bool utf8 : {false, true}) {
    const GlyphTable glyphs = buildGlyphs(utf8, ansiPairs, true);
    for (int code = 0; code < 256; ++code) {
      const Glyph &g = glyphs[static_cast<std::size_t>(code)];
      for (int i = 0; i < g.length; ++i) {
        const auto b = static_cast<unsigned char>(g.bytes[i]);
        const bool control = b < 0x20 || b == 0x7F || (g.length == 1 && b >= 0x80 && b < 0xA0);
        EXPECT_FALSE(control) << "code " << code << " sent as byte " << static_cast<int>(b)
                              << (utf8 ? " in UTF-8" : "");
      }
    }
    // The line set still draws what it can: the full block of the PC.
    if (!utf8) {
      EXPECT_TRUE(glyphs[0xDB].lineSet);
      EXPECT_EQ(glyphs[0xDB].bytes[0], '\333');
    }
  }
}

TEST(FrameWriterTest, BottomRightCellIsInsertedWhereWritingItWouldScroll) {
  Harness h(setups()[1]);
  ScreenModel model;
  model.at(kRows, kColumns - 1) = {'Y', 0x07};
  h.frame(nullptr, model);
  ASSERT_TRUE(h.shows(model));
  ScreenModel next = model;
  next.at(kRows, kColumns) = {'Z', 0x07};
  // Z one to the left, then Y inserted before it, pushing Z into the corner.
  EXPECT_EQ(h.frame(&model, next), "\033[25;79HZ\033[25;79H\033[4hY\033[4l");
  EXPECT_TRUE(h.shows(next));

  // A terminal that can neither wrap late nor insert leaves the corner alone.
  TableReader bare = olderTerminal();
  bare.strings.erase("smir");
  bare.strings.erase("rmir");
  Harness without({"no insert", bare, false});
  without.frame(nullptr, model);
  ScreenModel corner = model;
  corner.at(kRows, kColumns) = {'Z', 0x07};
  EXPECT_EQ(without.frame(&model, corner), "");
}

TEST(FrameWriterTest, CursorGoesOnToTheNextRowWithoutAMove) {
  Harness h(setups()[0]);
  ScreenModel model;
  h.frame(nullptr, model);
  ScreenModel next = model;
  next.at(2, kColumns) = {'E', 0x07};
  next.at(3, 1) = {'S', 0x07};
  EXPECT_EQ(h.frame(&model, next), "\033[2;80HES");
  // On the bottom row it does not: the next frame moves first.
  ScreenModel bottom = next;
  bottom.at(kRows, kColumns) = {'Q', 0x07};
  bottom.at(1, 1) = {'T', 0x07};
  EXPECT_EQ(h.frame(&next, bottom), "\033[1;1HT\033[25;80HQ");
  ScreenModel after = bottom;
  after.at(kRows, 2) = {'R', 0x07};
  EXPECT_EQ(h.frame(&bottom, after), "\033[25;2HR");
  EXPECT_TRUE(h.shows(after));
}

// Behind the last column the next character starts the next row, but the
// terminal shows the cursor on the last column: a cursor shown at the start
// of the next row needs a real move.
TEST(FrameWriterTest, CursorShownAtTheNextRowIsMovedThere) {
  Harness h(setups()[0]);
  ScreenModel model;
  h.frame(nullptr, model);
  ScreenModel next = model;
  next.at(2, kColumns) = {'E', 0x07};
  EXPECT_EQ(h.frame(&model, next), "\033[2;80HE");
  std::string out;
  h.writer.writeCursor(3, 1, out);
  EXPECT_EQ(out, "\033[3;1H");
  out.clear();
  h.writer.writeCursor(3, 1, out);
  EXPECT_EQ(out, "") << "already there";
}

TEST(FrameWriterTest, LongBlankRunsAreErasedInTheirBackground) {
  Harness h(setups()[0]);
  ScreenModel model;
  for (int column = 1; column <= kColumns; ++column)
    model.at(4, column) = {'x', 0x07};
  h.frame(nullptr, model);
  ScreenModel next = model;
  for (int column = 11; column <= 40; ++column)
    next.at(4, column) = {' ', 0x17};
  EXPECT_EQ(h.frame(&model, next), "\033[4;11H\033[44m\033[30X");
  EXPECT_TRUE(h.shows(next));
}

TEST(FrameWriterTest, LeavingResetsThePenAndStandsOnTheBottomRow) {
  Harness h(setups()[0]);
  ScreenModel model;
  model.at(1, 1) = {'A', 0x1E};
  h.frame(nullptr, model);
  std::string out;
  h.writer.writeLeave(out);
  EXPECT_EQ(out, "\033(B\033[m\033[39;49m\033[25;1H");
}

} // namespace
} // namespace pelkora
