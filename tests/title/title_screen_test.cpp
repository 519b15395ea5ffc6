#include "title/title_screen.h"

#include "screen/memory_backend.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace pelkora {
namespace {

constexpr std::uint8_t kFullBlock = 219, kLowerHalf = 220, kUpperHalf = 223, kLightShade = 176;
constexpr int kBlack = 0, kGreen = 2, kWhite = 7;

// The three letters of the mark, P E L, drawn from 2-row horizontal and
// 4-column vertical strokes in their 12x8 cells.
using Letter = std::array<const char *, 8>;
struct LetterCell {
  char name;
  int column;
  Letter cells;
};
const LetterCell kLetters[] = {
    {'P',
     14,
     {"############", "############", "####    ####", "####    ####", "############",
      "############", "####        ", "####        "}},
    {'E',
     34,
     {"############", "############", "####        ", "##########  ", "##########  ",
      "####        ", "############", "############"}},
    {'L',
     54,
     {"####        ", "####        ", "####        ", "####        ", "####        ",
      "####        ", "############", "############"}},
};

bool inLetter(const LetterCell &l, int row, int column) {
  const int r = row - 8, c = column - l.column;
  if (r < 0 || r >= 8 || c < 0 || c >= 12)
    return false;
  return l.cells[static_cast<std::size_t>(r)][c] == '#';
}

struct Title {
  MemoryBackend backend;
  Console console{backend};
  const Cell &at(int row, int column) const { return console.model().at(row, column); }
  std::string text(int row, int column, int length) const {
    std::string out;
    for (int c = column; c < column + length; ++c)
      out.push_back(static_cast<char>(at(row, c).ch));
    return out;
  }
};

void expectCell(const Cell &cell, std::uint8_t ch, int foreground, int background) {
  EXPECT_EQ(cell.ch, ch);
  EXPECT_EQ(cell.foreground(), foreground);
  EXPECT_EQ(cell.background(), background);
  EXPECT_FALSE(cell.blink());
}

TEST(TitleScreenTest, BoxesShadeAndTexts) {
  Title t;
  showTitleScreen(t.console);

  for (int row = 1; row <= 25; ++row) {
    SCOPED_TRACE("row " + std::to_string(row));
    for (int column : {1, 80})
      EXPECT_EQ(t.at(row, column).background(), kBlack);
    EXPECT_EQ(t.at(row, 1).ch, ' ');
    EXPECT_EQ(t.at(row, 80).ch, ' ');
  }
  // Top edges of both boxes (the lower box's replaces the upper's bottom),
  // the bottom edge on row 25, full blocks down the sides.
  for (int column = 2; column <= 79; ++column) {
    SCOPED_TRACE("column " + std::to_string(column));
    expectCell(t.at(1, column), kLowerHalf, kGreen, kBlack);
    expectCell(t.at(20, column), kLowerHalf, kGreen, kBlack);
    expectCell(t.at(25, column), kUpperHalf, kGreen, kBlack);
  }
  for (int row = 2; row <= 24; ++row) {
    if (row == 20)
      continue;
    SCOPED_TRACE("row " + std::to_string(row));
    expectCell(t.at(row, 2), kFullBlock, kGreen, kBlack);
    expectCell(t.at(row, 79), kFullBlock, kGreen, kBlack);
  }

  EXPECT_EQ(t.text(22, 4, 13), "P E L K O R A");
  EXPECT_EQ(t.text(23, 4, 12), "Version 1.05");
  const std::string notice = t.text(24, 4, 75);
  EXPECT_NE(notice.find_first_not_of(' '), std::string::npos);
  for (int row = 21; row <= 24; ++row)
    for (int column = 3; column <= 78; ++column) {
      EXPECT_EQ(t.at(row, column).foreground(), kBlack);
      EXPECT_EQ(t.at(row, column).background(), kWhite);
    }
  EXPECT_EQ(t.text(21, 3, 76), std::string(76, ' '));
  EXPECT_EQ(t.text(22, 3, 1) + t.text(22, 17, 62), std::string(63, ' '));

  // Black on white is left set.
  EXPECT_EQ(t.console.attribute(), (kWhite << 4) | kBlack);
}

// On the shaded field: each letter in green full blocks, its shadow one row
// down and one column right in black, wherever the letter itself is not.
TEST(TitleScreenTest, BlockLettersWithTheirShadows) {
  Title t;
  showTitleScreen(t.console);
  for (int row = 2; row <= 19; ++row)
    for (int column = 3; column <= 78; ++column) {
      SCOPED_TRACE("row " + std::to_string(row) + " column " + std::to_string(column));
      bool letter = false, shadow = false;
      for (const LetterCell &l : kLetters) {
        letter = letter || inLetter(l, row, column);
        shadow = shadow || (inLetter(l, row - 1, column - 1) && !inLetter(l, row, column));
      }
      if (letter)
        expectCell(t.at(row, column), kFullBlock, kGreen, kWhite);
      else if (shadow)
        expectCell(t.at(row, column), kFullBlock, kBlack, kWhite);
      else
        expectCell(t.at(row, column), kLightShade, kGreen, kWhite);
    }
}

// Fixed colours: whatever was set before, and whatever was on the screen,
// the same picture comes out.
TEST(TitleScreenTest, SamePictureWhateverColoursWereSet) {
  Title plain;
  showTitleScreen(plain.console);
  for (auto [foreground, background] : {std::pair{15, 1}, std::pair{16 + 4, 6}, std::pair{0, 0}}) {
    SCOPED_TRACE(std::to_string(foreground) + " on " + std::to_string(background));
    Title other;
    other.console.setColours(foreground, background);
    other.console.clearScreen();
    other.console.printText(std::string(300, 'x'), true);
    showTitleScreen(other.console);
    EXPECT_TRUE(other.console.model() == plain.console.model());
  }
}

} // namespace
} // namespace pelkora
