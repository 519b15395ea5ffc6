#include "terminal/frame_writer.h"

#include <algorithm>
#include <string_view>

namespace pelkora {

namespace {

// Blanks in a row from which an erase and a move past them cost less than
// writing them.
constexpr int kShortestErase = 12;

} // namespace

FrameWriter::FrameWriter(Capabilities caps, const GlyphTable &glyphs)
    : caps_(std::move(caps)), glyphs_(glyphs) {
  for (std::size_t index = 0; index < pens_.size(); ++index)
    pens_[index] = penFor(static_cast<std::uint8_t>(index / 2), index % 2 != 0);
}

void FrameWriter::setSize(int rows, int columns) {
  screenRows_ = rows;
  screenColumns_ = columns;
}

void FrameWriter::forget() {
  penKnown_ = false;
  penIndex_ = -1;
  cursorRow_ = cursorColumn_ = -1;
}

FrameWriter::Pen FrameWriter::penFor(std::uint8_t attr, bool lineSet) const {
  const Cell cell{' ', attr};
  Pen p;
  p.lineSet = lineSet;
  p.blink = cell.blink() && !caps_.str.blink.empty();
  if (caps_.colour) {
    p.foreground = caps_.sixteenColours ? cell.foreground() : (cell.foreground() & 7);
    p.background = cell.background();
    // Bright text where the terminal has 8 colours.
    p.bold = !caps_.sixteenColours && cell.foreground() >= 8 && !caps_.str.bold.empty();
    if ((caps_.noColourVideo & kNoColourBold) != 0)
      p.bold = false;
    if ((caps_.noColourVideo & kNoColourBlink) != 0)
      p.blink = false;
  } else {
    p.reverse = cell.background() != 0 && !caps_.str.reverse.empty();
    p.bold = cell.foreground() >= 8 && !caps_.str.bold.empty();
    // Without colours the field under the cursor stands out from the text
    // around it by its blink alone, which many terminals do not show:
    // blinking text is underlined too.
    p.underline = cell.blink() && !caps_.str.underline.empty();
  }
  return p;
}

void FrameWriter::usePen(const Cell &cell, const Glyph &glyph, std::string &out) {
  const int index = cell.attr * 2 + (glyph.lineSet ? 1 : 0);
  if (index == penIndex_)
    return;
  usePen(pens_[static_cast<std::size_t>(index)], out);
  penIndex_ = index;
}

// Back to the terminal's plain text, with the line-drawing set off.
void FrameWriter::resetPen(std::string &out) {
  if (!penKnown_ || pen_.lineSet)
    out += caps_.str.lineSetOff;
  out += caps_.str.sgr0;
  pen_ = Pen{};
  penKnown_ = true;
  penIndex_ = -1;
}

void FrameWriter::usePen(const Pen &want, std::string &out) {
  if (penKnown_ && pen_ == want)
    return;
  // An attribute can only be turned off together with all the others.
  if (!penKnown_ || (pen_.bold && !want.bold) || (pen_.blink && !want.blink) ||
      (pen_.reverse && !want.reverse) || (pen_.underline && !want.underline))
    resetPen(out);
  const TerminalStrings &str = caps_.str;
  if (want.bold && !pen_.bold)
    out += str.bold;
  if (want.blink && !pen_.blink)
    out += str.blink;
  if (want.reverse && !pen_.reverse)
    out += str.reverse;
  if (want.underline && !pen_.underline)
    out += str.underline;
  if (want.foreground >= 0 && want.foreground != pen_.foreground)
    out += caps_.foregrounds[static_cast<std::size_t>(want.foreground)];
  if (want.background >= 0 && want.background != pen_.background)
    out += caps_.backgrounds[static_cast<std::size_t>(want.background)];
  if (want.lineSet != pen_.lineSet)
    out += want.lineSet ? str.lineSetOn : str.lineSetOff;
  pen_ = want;
  penIndex_ = -1;
}

// Each move is made from the capability once, at its first use: tiparm
// reads the capability anew at every call, and that was a tenth of the CPU
// of a cursor key. Moves off the model's 80x25 are made each time.
std::string_view FrameWriter::cursorMove(int row, int column) {
  if (row < 0 || row >= kRows || column < 0 || column >= kColumns) {
    scratchMove_ = withParameters(caps_.str.cup, row, column);
    return scratchMove_;
  }
  return keptMove(static_cast<std::size_t>(row * kColumns + column), caps_.str.cup, row, column);
}

std::string_view FrameWriter::rightMove(int cells) {
  if (cells <= 0 || cells >= kColumns) {
    scratchRight_ = withParameters(caps_.str.right, cells);
    return scratchRight_;
  }
  return keptMove(static_cast<std::size_t>(kRows * kColumns + cells), caps_.str.right, cells);
}

std::string_view FrameWriter::keptMove(std::size_t slot, const std::string &capability, int a,
                                       int b) {
  std::uint32_t &at = moveAt_[slot];
  if (at == 0) {
    scratchMove_ = withParameters(capability, a, b);
    // A move too long to keep (no terminal's is) is made each time.
    if (scratchMove_.size() > 0xFF)
      return scratchMove_;
    at = static_cast<std::uint32_t>(movesMade_.size() << 8 | scratchMove_.size());
    movesMade_ += scratchMove_;
  }
  return std::string_view(movesMade_).substr(at >> 8, at & 0xFF);
}

void FrameWriter::moveTo(int row, int column, std::string &out) {
  if (row == cursorRow_ && column == cursorColumn_)
    return;
  // Standing behind the last column, the next character starts the next row.
  if (cursorColumn_ == screenColumns_ && row == cursorRow_ + 1 && column == 0) {
    cursorRow_ = row;
    cursorColumn_ = 0;
    return;
  }
  if (!caps_.moveInVideo && penKnown_ &&
      (pen_.bold || pen_.blink || pen_.reverse || pen_.underline))
    resetPen(out);
  // Along the row, the shorter way where there is one. Each move is taken
  // anew: making one may move the bytes of the others.
  const int right = column - cursorColumn_;
  if (row == cursorRow_ && cursorColumn_ >= 0 && right > 0 && !caps_.str.right.empty() &&
      rightMove(right).size() < cursorMove(row, column).size())
    out += rightMove(right);
  else
    out += cursorMove(row, column);
  cursorRow_ = row;
  cursorColumn_ = column;
}

void FrameWriter::putGlyph(const Glyph &g, std::string &out) {
  out.append(g.bytes, g.length);
  if (++cursorColumn_ < screenColumns_)
    return;
  // At the margin: where the cursor stands depends on the terminal.
  if (!caps_.wrapsAtMargin || cursorRow_ + 1 >= screenRows_)
    cursorRow_ = cursorColumn_ = -1;
}

void FrameWriter::putCell(const ScreenModel &next, int row, int column, std::string &out) {
  const Cell cell = next.at(row + 1, column + 1);
  const Glyph &g = glyphs_[cell.ch];
  if (caps_.lastCellScrolls && row == screenRows_ - 1 && column == screenColumns_ - 1)
    return putLastCell(next, row, column, out);
  moveTo(row, column, out);
  usePen(cell, g, out);
  putGlyph(g, out);
}

// Writing the bottom right cell of a terminal that wraps at once would
// scroll the screen: the cell's character is written one to the left, then
// the character of that cell is inserted before it. Without a way to insert
// the cell stays as it is.
void FrameWriter::putLastCell(const ScreenModel &next, int row, int column, std::string &out) {
  const TerminalStrings &str = caps_.str;
  if (column == 0 || (str.insertChar.empty() && str.insertChars.empty() &&
                      (str.insertOn.empty() || str.insertOff.empty())))
    return;
  const Cell last = next.at(row + 1, column + 1);
  const Cell before = next.at(row + 1, column);
  moveTo(row, column - 1, out);
  usePen(last, glyphs_[last.ch], out);
  putGlyph(glyphs_[last.ch], out);
  moveTo(row, column - 1, out);
  usePen(before, glyphs_[before.ch], out);
  if (!str.insertOn.empty() && !str.insertOff.empty()) {
    out += str.insertOn;
    out.append(glyphs_[before.ch].bytes, glyphs_[before.ch].length);
    out += str.insertOff;
  } else {
    out += str.insertChar.empty() ? withParameters(str.insertChars, 1) : str.insertChar;
    out.append(glyphs_[before.ch].bytes, glyphs_[before.ch].length);
  }
  cursorRow_ = cursorColumn_ = -1;
}

// Blanks from a column on in the same colours, changed or not, that one
// erase can show; 0 where the cell is no such blank.
int FrameWriter::blankRun(const ScreenModel &next, int row, int column) const {
  const Cell first = next.at(row + 1, column + 1);
  const Glyph &g = glyphs_[first.ch];
  const Pen &p = pens_[static_cast<std::size_t>(first.attr) * 2];
  if (g.length != 1 || g.bytes[0] != ' ' || g.lineSet || p.bold || p.blink || p.reverse ||
      p.underline)
    return 0;
  int n = 1;
  while (column + n < kColumns) {
    const Cell after = next.at(row + 1, column + n + 1);
    if (after.attr != first.attr || glyphs_[after.ch].length != 1 ||
        glyphs_[after.ch].bytes[0] != ' ')
      break;
    ++n;
  }
  return n;
}

// A frame of the whole screen starts from a cleared one, in plain text.
void FrameWriter::startWhole(std::string &out) {
  resetPen(out);
  out += caps_.str.clear;
  cursorRow_ = cursorColumn_ = caps_.str.clear.empty() ? -1 : 0;
}

void FrameWriter::eraseBlanks(const ScreenModel &next, int row, int column, int run,
                              std::string &out) {
  // Behind the last column the cursor has not yet gone on to the next row:
  // only a character takes it there, so the erase needs a move.
  if (cursorColumn_ == screenColumns_)
    cursorRow_ = cursorColumn_ = -1;
  moveTo(row, column, out);
  usePen(next.at(row + 1, column + 1), glyphs_[' '], out);
  out += withParameters(caps_.str.erase, run);
}

void FrameWriter::writeFrame(const ScreenModel *previous, const ScreenModel &next, std::string &out,
                             RowSet rows) {
  if (previous == nullptr)
    startWhole(out);
  for (int row = 0; row < kRows; ++row) {
    if (previous != nullptr && ((rows & rowBit(row + 1)) == 0 || next.sameRow(*previous, row + 1)))
      continue;
    for (int column = 0; column < kColumns;) {
      if (previous != nullptr &&
          next.at(row + 1, column + 1) == previous->at(row + 1, column + 1)) {
        ++column;
        continue;
      }
      // A long run of blanks costs one erase (and a move past it) instead of
      // a byte a cell. The erase leaves the cursor where it is.
      if (const int run = caps_.str.erase.empty() ? 0 : blankRun(next, row, column);
          run >= kShortestErase) {
        eraseBlanks(next, row, column, run, out);
        column += run;
        continue;
      }
      putCell(next, row, column, out);
      ++column;
    }
  }
}

void FrameWriter::writeText(std::span<const std::string> lines, std::string &out) {
  resetPen(out);
  out += caps_.str.origPair + caps_.str.clear;
  cursorRow_ = cursorColumn_ = -1;
  const auto width = static_cast<std::size_t>(std::max(0, screenColumns_ - 1));
  for (int i = 0; i < static_cast<int>(lines.size()) && i < screenRows_; ++i) {
    moveTo(i, 0, out);
    out += lines[static_cast<std::size_t>(i)].substr(0, width);
    cursorRow_ = cursorColumn_ = -1;
  }
}

void FrameWriter::writeCursor(int row, int column, std::string &out) {
  // Behind the last column the terminal shows the cursor on it: only a real
  // move puts it where it belongs.
  if (cursorColumn_ == screenColumns_)
    cursorRow_ = cursorColumn_ = -1;
  moveTo(row - 1, column - 1, out);
}

void FrameWriter::writeLeave(std::string &out) {
  resetPen(out);
  out += caps_.str.origPair + withParameters(caps_.str.cup, screenRows_ - 1, 0);
}

} // namespace pelkora
