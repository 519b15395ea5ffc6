#pragma once
// Drawing routines shared by every screen: text at a position in the text
// colours, blanked rectangles, the block-character panel frame, saving and
// restoring the characters under a panel, and the warning beep.

#include "register/colours.h"
#include "register/slots.h"
#include "screen/console.h"

#include <string>
#include <string_view>

namespace pelkora {

// Characters (never colours) saved from under a panel, one text per screen
// row 0..25; slot 0 is never filled. One region is held at a time.
struct SavedRows {
  Slots<std::string, kRows + 1> rows;
};

// `count` copies of `ch`; none when count is 0 or less.
std::string repeated(char ch, int count);
// The first `count` characters of `text`: all of it when it is shorter, none
// when count is 0 or less.
std::string_view leading(std::string_view text, int count);

// Text colours, then the text at (row, column) without line end.
void printAt(Console &console, const ColourSettings &colours, int row, int column,
             std::string_view text);
// Blanks columns left..right-1 of rows top..bottom in the colours in force.
void clearRect(Console &console, int left, int right, int top, int bottom);
// The half-block frame in columns left+1..right with black margins in columns
// left and right+1; leaves the text colours set. The inside is untouched.
void drawBox(Console &console, const ColourSettings &colours, int left, int right, int top,
             int bottom);
// Empties every slot, then keeps columns left..right+2 of rows top..bottom.
void saveRegion(Console &console, SavedRows &saved, int left, int right, int top, int bottom);
// Prints each saved row back from column left in the colours in force; right
// is not used. The saved rows stay, so restoring twice is allowed.
void restoreRegion(Console &console, const SavedRows &saved, int left, int right, int top,
                   int bottom);
// The rising sweep that answers a refused key: 36 tones, 600 to 2000 Hz.
void warningBeep(Console &console);

} // namespace pelkora
