/*
 * Prints text, blanks and frames on the console, and keeps the characters a panel covers in
 * SavedRows. A region has to be saved before it is cleared and framed, or the panel itself would
 * be kept. clearRect and restoreRegion set no colours, so they print in those the last call left.
 */
#include "core/primitives.h"

namespace pelkora {

namespace {
constexpr char kLowerHalf = static_cast<char>(220);
constexpr char kUpperHalf = static_cast<char>(223);
constexpr char kFullBlock = static_cast<char>(219);
} // namespace

std::string repeated(char ch, int count) {
  // A negative count cast to std::size_t would be enormous, so it becomes 0 first.
  return std::string(count > 0 ? static_cast<std::size_t>(count) : 0, ch);
}

std::string_view leading(std::string_view text, int count) {
  return text.substr(0, count > 0 ? static_cast<std::size_t>(count) : 0);
}

void printAt(Console &console, const ColourSettings &colours, int row, int column,
             std::string_view text) {
  console.setColours(colours.foreground, colours.background);
  console.placeCursor(row, column);
  console.printText(text, false);
}

void clearRect(Console &console, int left, int right, int top, int bottom) {
  // Stops short of column right: for 18 to 68 it writes 50 blanks, columns 18 to 67.
  const std::string blanks = repeated(' ', right - left);
  for (int row = top; row <= bottom; ++row) {
    console.placeCursor(row, left);
    console.printText(blanks, false);
  }
}

void drawBox(Console &console, const ColourSettings &colours, int left, int right, int top,
             int bottom) {
  const int width = right - left;
  console.setColours(colours.border, 0);
  console.placeCursor(top, left);
  // With left 18 and right 68, the 50 half blocks fill columns 19 to 68, and the margins stand in
  // 18 and 69.
  console.printText(" " + repeated(kLowerHalf, width) + " ", true);
  const std::string leftEdge = std::string(" ") + kFullBlock;
  const std::string rightEdge = std::string(1, kFullBlock) + " ";
  for (int row = top + 1; row <= bottom - 1; ++row) {
    console.placeCursor(row, left);
    console.printText(leftEdge, true);
    console.placeCursor(row, right);
    console.printText(rightEdge, true);
  }
  console.placeCursor(bottom, left);
  console.printText(" " + repeated(kUpperHalf, width) + " ", true);
  console.setColours(colours.foreground, colours.background);
}

void saveRegion(Console &console, SavedRows &saved, int left, int right, int top, int bottom) {
  // Every row is emptied, not just top to bottom, because the loop below appends to what a row
  // holds.
  for (std::string &row : saved.rows)
    row.clear();
  for (int row = top; row <= bottom; ++row) {
    if (row < 0 || row > kRows)
      continue;
    // Reaches one column past the frame's right margin, which stands at right + 1.
    for (int column = left; column <= right + 2; ++column)
      if (auto ch = console.readScreenChar(row, column))
        saved.rows[row].push_back(static_cast<char>(*ch));
  }
}

void restoreRegion(Console &console, const SavedRows &saved, int left, int /*right*/, int top,
                   int bottom) {
  for (int row = top; row <= bottom; ++row) {
    if (row < 0 || row > kRows)
      continue;
    console.placeCursor(row, left);
    console.printText(saved.rows[row], false);
  }
}

void warningBeep(Console &console) {
  for (int frequency = 600; frequency <= 2000; frequency += 40)
    console.playTone(frequency, frequency / 7000.0);
}

} // namespace pelkora
