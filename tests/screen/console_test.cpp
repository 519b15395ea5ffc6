/*
 * Drives a Console over an in-memory backend and compares the resulting cells, cursor, written
 * rows and tones with worked-out values. The screen is 25 rows by 80 columns, both counted from 1.
 * Cursor and cell calls take the row first, while the box, clear, save and restore helpers take
 * left, right, top, bottom. Tests that look at cells clear the screen first, because clearing
 * fills it with blanks in the colours set just before.
 */
#include "core/primitives.h"
#include "screen/console.h"
#include "screen/memory_backend.h"

#include <gtest/gtest.h>

namespace pelkora {
namespace {

struct ConsoleFixture : ::testing::Test {
  // Must stay declared before the console, which is built from it: members are constructed in
  // declaration order and destroyed in reverse.
  MemoryBackend backend;
  Console console{backend};
  ColourSettings colours{};

  // Reads along one row without wrapping, so column + length - 1 may not pass 80: text(3, 78, 3)
  // reads columns 78, 79 and 80.
  std::string text(int row, int column, int length) const {
    std::string out;
    for (int c = column; c < column + length; ++c)
      out.push_back(static_cast<char>(console.model().at(row, c).ch));
    return out;
  }
};

TEST_F(ConsoleFixture, OutputWrapsAfterColumn80AndNeverScrolls) {
  console.clearScreen();
  console.placeCursor(3, 78);
  console.printText("abcde", false);
  EXPECT_EQ(text(3, 78, 3), "abc");
  EXPECT_EQ(text(4, 1, 2), "de");
  console.placeCursor(25, 79);
  // Only x and y fit, in columns 79 and 80 of the last row; z has no row to wrap to and is
  // dropped.
  console.printText("xyz", false);
  EXPECT_EQ(text(25, 79, 2), "xy");
  EXPECT_EQ(text(1, 1, 1), " ") << "nothing scrolled or wrapped to the top";
  // Text that ends in column 80 with a line end goes on one row down only.
  console.placeCursor(5, 71);
  console.printText("0123456789", true);
  console.printText("next", false);
  EXPECT_EQ(text(6, 1, 4), "next");
}

TEST_F(ConsoleFixture, PositionsOutsideTheScreenAreRefused) {
  console.clearScreen();
  console.placeCursor(7, 9);
  for (auto [row, column] : {std::pair{0, 5}, {5, 0}, {26, 5}, {5, 81}})
    console.placeCursor(row, column);
  // The k lands at row 7, column 9 only if all four refused moves left the cursor where it was.
  console.printText("k", false);
  EXPECT_EQ(text(7, 9, 1), "k");
  EXPECT_FALSE(console.readScreenChar(4, 0).has_value());
  EXPECT_FALSE(console.readScreenChar(0, 4).has_value());
  EXPECT_EQ(console.readScreenChar(7, 9), 'k');
}

TEST_F(ConsoleFixture, CodeZeroIsKeptApartFromASpace) {
  console.clearScreen();
  console.placeCursor(2, 2);
  // The explicit length keeps the leading zero byte; built from the bare literal, the string would
  // end there and be empty.
  console.printText(std::string("\0 ", 2), false);
  EXPECT_EQ(console.readScreenChar(2, 2), 0);
  EXPECT_EQ(console.readScreenChar(2, 3), ' ');
}

TEST_F(ConsoleFixture, ColoursAndTheirLimits) {
  // The foreground 20 is 16 + 4: the 16 asks for blinking and the 4 is the colour read back.
  console.setColours(20, 3); // blinking colour 4 on cyan
  console.clearScreen();
  EXPECT_TRUE(console.model().at(1, 1).blink());
  EXPECT_EQ(console.model().at(1, 1).foreground(), 4);
  EXPECT_EQ(console.model().at(1, 1).background(), 3);
  console.setColours(32, 0); // refused: the colours stay
  // Foreground 1 would be acceptable by itself, but background 8 is not, and the pair is refused
  // whole: the x still comes out in colour 4.
  console.setColours(1, 8);
  console.placeCursor(1, 1);
  console.printText("x", false);
  EXPECT_EQ(console.model().at(1, 1).foreground(), 4);
  console.tabTo(10);
  EXPECT_EQ(console.outputColumn(), 10);
  // Output stands at column 10 of row 1, already beyond column 5, so the tab has to move down a
  // row.
  console.tabTo(5);
  EXPECT_EQ(console.outputRow(), 2) << "past the column: the next row";
}

TEST_F(ConsoleFixture, ClearRectLeavesTheRightColumn) {
  console.setColours(0, 7);
  console.clearScreen();
  for (int r = 1; r <= 25; ++r) {
    console.placeCursor(r, 1);
    console.printText(std::string(80, 'x'), false);
  }
  // The right edge is exclusive: columns 19 to 66 are blanked, 67 - 19 = 48 of them, and column 67
  // keeps its x.
  clearRect(console, 19, 67, 3, 23);
  EXPECT_EQ(text(3, 19, 48), std::string(48, ' '));
  EXPECT_EQ(text(3, 18, 1), "x");
  EXPECT_EQ(text(23, 67, 1), "x");
  EXPECT_EQ(text(2, 19, 1), "x");
  EXPECT_EQ(text(24, 19, 1), "x");
}

TEST_F(ConsoleFixture, DrawBoxGeometry) {
  console.setColours(0, 7);
  console.clearScreen();
  // The frame itself covers columns 22 to 71 and rows 5 to 15, with a margin column on either
  // side, 21 and 72. Lower half blocks on top and upper half blocks at the bottom put the ink next
  // to the full blocks of the sides.
  drawBox(console, colours, 21, 71, 5, 15);
  const std::uint8_t lower = 220, upper = 223, full = 219;
  for (int c = 22; c <= 71; ++c) {
    EXPECT_EQ(console.model().at(5, c).ch, lower) << c;
    EXPECT_EQ(console.model().at(15, c).ch, upper) << c;
  }
  for (int r = 6; r <= 14; ++r) {
    EXPECT_EQ(console.model().at(r, 22).ch, full) << r;
    EXPECT_EQ(console.model().at(r, 71).ch, full) << r;
    EXPECT_EQ(console.model().at(r, 23).background(), 7) << "inside untouched";
  }
  for (int r = 5; r <= 15; ++r)
    for (int c : {21, 72}) {
      EXPECT_EQ(console.model().at(r, c).ch, ' ');
      EXPECT_EQ(console.model().at(r, c).background(), 0) << "black margin";
    }
  EXPECT_EQ(console.model().at(5, 30).foreground(), 11);
  EXPECT_EQ(console.model().at(5, 30).background(), 0);
  // The attribute holds the background in the high four bits and the foreground in the low four: 7
  // * 16 + 0 = 0x70.
  EXPECT_EQ(console.attribute(), 0x70) << "text colours set again";
}

TEST_F(ConsoleFixture, SavedRegionIsCharactersOnly) {
  SavedRows saved;
  console.setColours(4, 1);
  console.clearScreen();
  console.placeCursor(10, 20);
  console.printText("hello", false);
  console.placeCursor(1, 1);
  console.printText("elsewhere", false);
  saveRegion(console, saved, 1, 10, 1, 1);
  saveRegion(console, saved, 20, 64, 10, 22);
  EXPECT_TRUE(saved.rows[1].empty()) << "a second save drops the first";
  // The saved width is 64 - 20 + 3 = 47, columns 20 to 66, so it reaches two columns beyond the
  // right argument.
  EXPECT_EQ(saved.rows[10].size(), 47u);
  EXPECT_EQ(saved.rows[10].substr(0, 5), "hello");

  console.setColours(0, 7);
  clearRect(console, 20, 64, 10, 22);
  restoreRegion(console, saved, 20, 64, 10, 22);
  // Restoring again has to leave the same text in place.
  restoreRegion(console, saved, 20, 64, 10, 22);
  EXPECT_EQ(text(10, 20, 5), "hello");
  EXPECT_EQ(console.model().at(10, 20).background(), 7) << "restored in the colours in force";
  EXPECT_EQ(text(10, 66, 1), " ");
}

// A backend compares only the rows written since the model was last shown,
// so every write must name its row, and showing the model forgets them.
TEST_F(ConsoleFixture, TheRowsWrittenSinceTheModelWasShownAreKnown) {
  console.clearScreen();
  EXPECT_EQ(console.model().writtenRows(), kAllRows);
  console.present();
  EXPECT_EQ(console.model().writtenRows(), 0u);
  console.placeCursor(7, 79);
  console.printText("abc", false); // wraps onto row 8
  console.placeCursor(25, 80);
  console.printText("z", false);
  // Tabbing, changing colours and reading change no cell, so none of the three may mark a row.
  console.tabTo(10);
  console.setColours(14, 1);
  EXPECT_EQ(console.readScreenChar(3, 3), ' ');
  EXPECT_EQ(console.model().writtenRows(), rowBit(7) | rowBit(8) | rowBit(25));
  backend.pushKey(Key::character('x'));
  // Waiting shows the model too, which clears the marks; the key is queued beforehand to give the
  // wait an event to return.
  console.waitForEvent();
  EXPECT_EQ(console.model().writtenRows(), 0u);
}

TEST_F(ConsoleFixture, WarningBeepIsARisingSweep) {
  warningBeep(console);
  // From 600 to 2000 in steps of 40 makes 1400 / 40 + 1 = 36 tones.
  ASSERT_EQ(backend.tones.size(), 36u);
  EXPECT_EQ(backend.tones.front().frequency, 600);
  EXPECT_EQ(backend.tones.back().frequency, 2000);
  EXPECT_NEAR(backend.tones.front().ticks, 0.0857, 1e-4);
  double total = 0;
  for (std::size_t i = 0; i < backend.tones.size(); ++i) {
    total += backend.tones[i].ticks;
    if (i > 0) {
      EXPECT_EQ(backend.tones[i].frequency - backend.tones[i - 1].frequency, 40);
    }
  }
  // The lengths fit frequency / 7000 ticks: 600 / 7000 is 0.0857 for the first tone, and the 36
  // frequencies, averaging 1300, add up to 46800.
  EXPECT_NEAR(total, 46800.0 / 7000.0, 1e-9);
}

} // namespace
} // namespace pelkora
