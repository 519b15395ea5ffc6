#include "title/title_screen.h"

#include "core/primitives.h"
#include "core/screen_layout.h"
#include "register/slots.h"

#include <array>
#include <string>

namespace pelkora {

namespace {

constexpr int kBlack = 0;
constexpr int kGreen = 2;
constexpr int kWhite = 7;

constexpr char kFullBlock = static_cast<char>(219);
constexpr char kLowerHalf = static_cast<char>(220);
constexpr char kUpperHalf = static_cast<char>(223);
constexpr char kLightShade = static_cast<char>(176);

// A stroke of a block letter, in rows and columns of its 12x8 letter cell:
// horizontal strokes are 2 rows high, vertical strokes 4 columns wide.
struct Stroke {
  int top, left, height, width;
};

// A letter of the title mark and the first screen column of its cell; the
// cells stand on rows 8 to 15.
struct BlockLetter {
  int cellColumn;
  std::array<Stroke, 4> strokes; // unused strokes have height 0
};
constexpr int kLetterTop = 8;
constexpr int kLetterHeight = 8;
constexpr int kLetterWidth = 12;

constexpr Stroke horizontal(int top, int left, int width) {
  return {top, left, 2, width};
}
constexpr Stroke vertical(int top, int left, int height) {
  return {top, left, height, 4};
}

// The box of the title mark and the box of the text below it, which share
// row 20; the lower one ends on the last row of the screen.
constexpr Rect kMarkBox{1, kColumns - 1, 1, 20};
constexpr Rect kTextBox{1, kColumns - 1, 20, kRows};

void printAt(Console &con, int row, int column, const std::string &text) {
  con.placeCursor(row, column);
  con.printText(text, false);
}

// A frame in `colour` on black: half blocks along the top and bottom rows,
// full blocks down both sides, a black space outside each side. Every row is
// printed without line end, the bottom one may be row 25.
void drawTitleBox(Console &con, const Rect &box, int colour) {
  const auto [left, right, top, bottom] = box;
  const int width = right - left;
  con.setColours(colour, kBlack);
  printAt(con, top, left, " " + repeated(kLowerHalf, width) + " ");
  for (int row = top + 1; row < bottom; ++row) {
    printAt(con, row, left, std::string(" ") + kFullBlock);
    printAt(con, row, right, std::string(1, kFullBlock) + " ");
  }
  printAt(con, bottom, left, " " + repeated(kUpperHalf, width) + " ");
}

// Fills what lies inside a title box's frame.
void fillInside(Console &con, const Rect &box, char ch) {
  const int left = box.left + 2, right = box.right - 1;
  for (int row = box.top + 1; row <= box.bottom - 1; ++row)
    printAt(con, row, left, repeated(ch, right - left + 1));
}

// Which cells of the letter cell (row 0..7, column 0..11) the letter covers.
using LetterCells = Slots<Slots<bool, kLetterWidth + 1>, kLetterHeight + 1>;

LetterCells cellsOf(const BlockLetter &letter) {
  LetterCells cells{};
  for (const Stroke &s : letter.strokes)
    for (int r = s.top; r < s.top + s.height; ++r)
      for (int c = s.left; c < s.left + s.width; ++c)
        cells[r][c] = true;
  return cells;
}

// The letter in green on the shaded field, then its shadow one row down and
// one column right, leaving out the cells of the letter itself.
void drawLetter(Console &con, const BlockLetter &letter) {
  const LetterCells cells = cellsOf(letter);
  const std::string block(1, kFullBlock);
  con.setColours(kGreen, kWhite);
  for (int r = 0; r < kLetterHeight; ++r)
    for (int c = 0; c < kLetterWidth; ++c)
      if (cells[r][c])
        printAt(con, kLetterTop + r, letter.cellColumn + c, block);
  con.setColours(kBlack, kWhite);
  for (int r = 1; r <= kLetterHeight; ++r)
    for (int c = 1; c <= kLetterWidth; ++c)
      if (cells[r - 1][c - 1] && !cells[r][c])
        printAt(con, kLetterTop + r, letter.cellColumn + c, block);
}

// P, E and L: the first letters of the name.
constexpr std::array<BlockLetter, 3> kTitleLetters = {{
    {14, {vertical(0, 0, 8), horizontal(0, 0, 12), horizontal(4, 0, 12), vertical(0, 8, 6)}},
    {34, {vertical(0, 0, 8), horizontal(0, 0, 12), horizontal(3, 0, 10), horizontal(6, 0, 12)}},
    {54, {vertical(0, 0, 8), horizontal(6, 0, 12), Stroke{}, Stroke{}}},
}};

} // namespace

void showTitleScreen(Console &con) {
  con.setColours(kGreen, kWhite);
  con.clearScreen();
  drawTitleBox(con, kMarkBox, kGreen);
  con.setColours(kGreen, kWhite);
  fillInside(con, kMarkBox, kLightShade);
  drawTitleBox(con, kTextBox, kGreen);
  con.setColours(kBlack, kWhite);
  fillInside(con, kTextBox, ' ');

  for (const BlockLetter &letter : kTitleLetters)
    drawLetter(con, letter);

  con.setColours(kBlack, kWhite);
  printAt(con, 22, 4, "P E L K O R A");
  // The same version --version prints and the package carries (CMake's
  // project version).
  printAt(con, 23, 4, "Version " PELKORA_VERSION);
  printAt(con, 24, 4, "Checkbook reconciliation for the terminal. Press any key to begin.");
}

} // namespace pelkora
