#pragma once
// Turns screen models into the bytes that show them on one terminal. Given
// the model the terminal shows and the next one, it writes only the cells
// that changed, with the shortest cursor moves it knows, keeps colours and
// attributes from one frame to the next, and erases long runs of blanks
// where the terminal allows it. It reads and writes nothing itself, so it is
// tested with a table of capabilities and no terminal.

#include "screen/screen_model.h"
#include "terminal/capabilities.h"
#include "terminal/glyphs.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace pelkora {

class FrameWriter {
public:
  FrameWriter(Capabilities caps, const GlyphTable &glyphs);

  const Capabilities &capabilities() const { return caps_; }
  // The terminal's size; the model takes its top left 80x25 cells. Where
  // the cursor stands after the last column depends on it.
  void setSize(int rows, int columns);

  // Appends the bytes that turn `previous` (what the terminal shows) into
  // `next`. With no previous (the first frame, or after the screen was lost)
  // the screen is cleared and drawn whole. With a previous, only `rows` are
  // compared: the others are known to be the same.
  void writeFrame(const ScreenModel *previous, const ScreenModel &next, std::string &out,
                  RowSet rows = kAllRows);
  // A screen of plain text in the terminal's own colours: cleared, then each
  // line at the start of a row, cut at the width; lines beyond the last row
  // are left out.
  void writeText(std::span<const std::string> lines, std::string &out);
  // The cursor to a cell of the model (1-based), where the terminal shows it.
  void writeCursor(int row, int column, std::string &out);
  // The terminal's own colours, the line-drawing set off and the cursor at
  // the start of the bottom row: what leaving the screen needs before the
  // strings that end the full-screen mode.
  void writeLeave(std::string &out);
  // The colours and the cursor position of the terminal are unknown again
  // (the program was stopped and someone else used the terminal).
  void forget();

private:
  // How a cell looks: the terminal's colours and video attributes.
  struct Pen {
    int foreground = -1, background = -1; // -1: the terminal's own
    bool bold = false, blink = false, reverse = false, underline = false, lineSet = false;
    friend bool operator==(const Pen &, const Pen &) = default;
  };

  Pen penFor(std::uint8_t attr, bool lineSet) const;
  void usePen(const Cell &cell, const Glyph &glyph, std::string &out);
  void usePen(const Pen &want, std::string &out);
  void resetPen(std::string &out);
  void moveTo(int row, int column, std::string &out);
  // Valid until the next move is made.
  std::string_view cursorMove(int row, int column);
  std::string_view rightMove(int cells);
  std::string_view keptMove(std::size_t slot, const std::string &capability, int a, int b = 0);
  void putCell(const ScreenModel &next, int row, int column, std::string &out);
  void putGlyph(const Glyph &g, std::string &out);
  void putLastCell(const ScreenModel &next, int row, int column, std::string &out);
  int blankRun(const ScreenModel &next, int row, int column) const;
  void startWhole(std::string &out);
  void eraseBlanks(const ScreenModel &next, int row, int column, int run, std::string &out);

  Capabilities caps_;
  // What the terminal is known to be in; unknown before the first frame.
  Pen pen_;
  bool penKnown_ = false;
  int penIndex_ = -1;                      // which of pens_ the terminal is in; -1 for none
  int cursorRow_ = -1, cursorColumn_ = -1; // 0-based; -1 when unknown
  int screenRows_ = kRows, screenColumns_ = kColumns;
  GlyphTable glyphs_;
  // The pen of each attribute, plain and in the line-drawing set, made once.
  std::array<Pen, 512> pens_{};
  std::string scratchMove_, scratchRight_;
  // The cursor moves within the model and the rightward moves by 1 to
  // kColumns - 1 cells, each made at its first use: their bytes one after
  // the other in movesMade_, and for each move where its bytes begin
  // (shifted left by 8) and how many they are (0: not made yet). A few
  // kilobytes, where a string for each move took 66 at every start.
  std::string movesMade_;
  std::array<std::uint32_t, kRows * kColumns + kColumns> moveAt_{};
};

} // namespace pelkora
