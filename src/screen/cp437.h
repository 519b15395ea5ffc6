#pragma once
// The PC character set (code page 437) as the terminal must show it: every
// code has a printable glyph, the control codes 1..31 and 127 included, so no
// byte of a data file ever reaches a terminal as a control character.

#include <cstdint>
#include <optional>

namespace pelkora {

// The Unicode character drawn for a code. Code 0 draws as a space; code 255
// is the no-break space.
char32_t cp437Glyph(std::uint8_t code);

// The code a typed Unicode character stands for, for printable characters
// (U+0020..U+007E and the glyphs of codes 128..255); nothing for characters the
// code page does not hold and for the pictures of the control codes, which
// are only ever drawn, never typed.
std::optional<std::uint8_t> cp437FromUnicode(char32_t ch);

// Line-drawing and block characters most terminals can draw without Unicode
// (the alternate character set); the backend turns these into its own.
enum class LineGlyph : std::uint8_t {
  None,
  Block,
  Shade,
  HorizontalLine,
  VerticalLine,
  UpperLeftCorner,
  UpperRightCorner,
  LowerLeftCorner,
  LowerRightCorner,
  LeftTee,
  RightTee,
  TopTee,
  BottomTee,
  Cross,
  TopScanLine,
  BottomScanLine,
  Degree,
  PlusMinus,
  Bullet,
  Diamond,
  LeftArrow,
  RightArrow,
  UpArrow,
  DownArrow,
  LessEqual,
  GreaterEqual,
  Pi,
  Sterling,
};

// How a code is drawn where the locale cannot show its glyph: a line-drawing
// character when there is one, and always a printable ASCII stand-in
// (0x20..0x7E) for terminals that have neither.
struct NarrowGlyph {
  LineGlyph line;
  char ascii;
};
NarrowGlyph cp437NarrowGlyph(std::uint8_t code);

} // namespace pelkora
