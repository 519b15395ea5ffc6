#include "screen/cp437.h"

#include <array>
#include <cstddef>

namespace pelkora {
namespace {

// One code with its three ways of being drawn. Single and double frame pieces share a line glyph,
// because LineGlyph has one form of each: 0xDA and 0xC9 are both UpperLeftCorner with '+' in
// ASCII, though their Unicode glyphs differ.
struct Row {
  std::uint8_t code;
  char32_t glyph;
  LineGlyph line;
  char ascii;
};

using L = LineGlyph;

// Every code outside printable ASCII. The glyphs are the standard ones of the
// PC character set; the stand-ins keep a screen readable on a terminal that
// shows neither Unicode nor line drawing (accents dropped, lines as | - +).
constexpr Row kRows[] = {
    {0x00, U' ', L::None, ' '},
    {0x01, U'\u263A', L::None, 'o'},
    {0x02, U'\u263B', L::None, 'o'},
    {0x03, U'\u2665', L::None, '*'},
    {0x04, U'\u2666', L::Diamond, '*'},
    {0x05, U'\u2663', L::None, '*'},
    {0x06, U'\u2660', L::None, '*'},
    {0x07, U'\u2022', L::Bullet, 'o'},
    {0x08, U'\u25D8', L::None, 'o'},
    {0x09, U'\u25CB', L::None, 'o'},
    {0x0A, U'\u25D9', L::None, 'o'},
    {0x0B, U'\u2642', L::None, '*'},
    {0x0C, U'\u2640', L::None, '*'},
    {0x0D, U'\u266A', L::None, '*'},
    {0x0E, U'\u266B', L::None, '*'},
    {0x0F, U'\u263C', L::None, '*'},
    {0x10, U'\u25BA', L::RightArrow, '>'},
    {0x11, U'\u25C4', L::LeftArrow, '<'},
    {0x12, U'\u2195', L::None, '|'},
    {0x13, U'\u203C', L::None, '!'},
    {0x14, U'\u00B6', L::None, 'P'},
    {0x15, U'\u00A7', L::None, 'S'},
    {0x16, U'\u25AC', L::None, '-'},
    {0x17, U'\u21A8', L::None, '|'},
    {0x18, U'\u2191', L::UpArrow, '^'},
    {0x19, U'\u2193', L::DownArrow, 'v'},
    {0x1A, U'\u2192', L::RightArrow, '>'},
    {0x1B, U'\u2190', L::LeftArrow, '<'},
    {0x1C, U'\u221F', L::None, 'L'},
    {0x1D, U'\u2194', L::None, '-'},
    {0x1E, U'\u25B2', L::UpArrow, '^'},
    {0x1F, U'\u25BC', L::DownArrow, 'v'},
    {0x7F, U'\u2302', L::None, '^'},

    {0x80, U'\u00C7', L::None, 'C'},
    {0x81, U'\u00FC', L::None, 'u'},
    {0x82, U'\u00E9', L::None, 'e'},
    {0x83, U'\u00E2', L::None, 'a'},
    {0x84, U'\u00E4', L::None, 'a'},
    {0x85, U'\u00E0', L::None, 'a'},
    {0x86, U'\u00E5', L::None, 'a'},
    {0x87, U'\u00E7', L::None, 'c'},
    {0x88, U'\u00EA', L::None, 'e'},
    {0x89, U'\u00EB', L::None, 'e'},
    {0x8A, U'\u00E8', L::None, 'e'},
    {0x8B, U'\u00EF', L::None, 'i'},
    {0x8C, U'\u00EE', L::None, 'i'},
    {0x8D, U'\u00EC', L::None, 'i'},
    {0x8E, U'\u00C4', L::None, 'A'},
    {0x8F, U'\u00C5', L::None, 'A'},
    {0x90, U'\u00C9', L::None, 'E'},
    {0x91, U'\u00E6', L::None, 'e'},
    {0x92, U'\u00C6', L::None, 'E'},
    {0x93, U'\u00F4', L::None, 'o'},
    {0x94, U'\u00F6', L::None, 'o'},
    {0x95, U'\u00F2', L::None, 'o'},
    {0x96, U'\u00FB', L::None, 'u'},
    {0x97, U'\u00F9', L::None, 'u'},
    {0x98, U'\u00FF', L::None, 'y'},
    {0x99, U'\u00D6', L::None, 'O'},
    {0x9A, U'\u00DC', L::None, 'U'},
    {0x9B, U'\u00A2', L::None, 'c'},
    {0x9C, U'\u00A3', L::Sterling, 'L'},
    {0x9D, U'\u00A5', L::None, 'Y'},
    {0x9E, U'\u20A7', L::None, 'P'},
    {0x9F, U'\u0192', L::None, 'f'},
    {0xA0, U'\u00E1', L::None, 'a'},
    {0xA1, U'\u00ED', L::None, 'i'},
    {0xA2, U'\u00F3', L::None, 'o'},
    {0xA3, U'\u00FA', L::None, 'u'},
    {0xA4, U'\u00F1', L::None, 'n'},
    {0xA5, U'\u00D1', L::None, 'N'},
    {0xA6, U'\u00AA', L::None, 'a'},
    {0xA7, U'\u00BA', L::None, 'o'},
    {0xA8, U'\u00BF', L::None, '?'},
    {0xA9, U'\u2310', L::None, '-'},
    {0xAA, U'\u00AC', L::None, '-'},
    {0xAB, U'\u00BD', L::None, '/'},
    {0xAC, U'\u00BC', L::None, '/'},
    {0xAD, U'\u00A1', L::None, '!'},
    {0xAE, U'\u00AB', L::None, '<'},
    {0xAF, U'\u00BB', L::None, '>'},

    {0xB0, U'\u2591', L::Shade, ':'},
    {0xB1, U'\u2592', L::Shade, ':'},
    {0xB2, U'\u2593', L::Shade, '#'},
    {0xB3, U'\u2502', L::VerticalLine, '|'},
    {0xB4, U'\u2524', L::RightTee, '+'},
    {0xB5, U'\u2561', L::RightTee, '+'},
    {0xB6, U'\u2562', L::RightTee, '+'},
    {0xB7, U'\u2556', L::UpperRightCorner, '+'},
    {0xB8, U'\u2555', L::UpperRightCorner, '+'},
    {0xB9, U'\u2563', L::RightTee, '+'},
    {0xBA, U'\u2551', L::VerticalLine, '|'},
    {0xBB, U'\u2557', L::UpperRightCorner, '+'},
    {0xBC, U'\u255D', L::LowerRightCorner, '+'},
    {0xBD, U'\u255C', L::LowerRightCorner, '+'},
    {0xBE, U'\u255B', L::LowerRightCorner, '+'},
    {0xBF, U'\u2510', L::UpperRightCorner, '+'},
    {0xC0, U'\u2514', L::LowerLeftCorner, '+'},
    {0xC1, U'\u2534', L::BottomTee, '+'},
    {0xC2, U'\u252C', L::TopTee, '+'},
    {0xC3, U'\u251C', L::LeftTee, '+'},
    {0xC4, U'\u2500', L::HorizontalLine, '-'},
    {0xC5, U'\u253C', L::Cross, '+'},
    {0xC6, U'\u255E', L::LeftTee, '+'},
    {0xC7, U'\u255F', L::LeftTee, '+'},
    {0xC8, U'\u255A', L::LowerLeftCorner, '+'},
    {0xC9, U'\u2554', L::UpperLeftCorner, '+'},
    {0xCA, U'\u2569', L::BottomTee, '+'},
    {0xCB, U'\u2566', L::TopTee, '+'},
    {0xCC, U'\u2560', L::LeftTee, '+'},
    {0xCD, U'\u2550', L::HorizontalLine, '='},
    {0xCE, U'\u256C', L::Cross, '+'},
    {0xCF, U'\u2567', L::BottomTee, '+'},
    {0xD0, U'\u2568', L::BottomTee, '+'},
    {0xD1, U'\u2564', L::TopTee, '+'},
    {0xD2, U'\u2565', L::TopTee, '+'},
    {0xD3, U'\u2559', L::LowerLeftCorner, '+'},
    {0xD4, U'\u2558', L::LowerLeftCorner, '+'},
    {0xD5, U'\u2552', L::UpperLeftCorner, '+'},
    {0xD6, U'\u2553', L::UpperLeftCorner, '+'},
    {0xD7, U'\u256B', L::Cross, '+'},
    {0xD8, U'\u256A', L::Cross, '+'},
    {0xD9, U'\u2518', L::LowerRightCorner, '+'},
    {0xDA, U'\u250C', L::UpperLeftCorner, '+'},
    // The blocks of frames and the title. Half blocks become the scan lines
    // at the same edge of the cell, so a frame still reads as a frame.
    {0xDB, U'\u2588', L::Block, '#'},
    {0xDC, U'\u2584', L::BottomScanLine, '_'},
    {0xDD, U'\u258C', L::Block, '#'},
    {0xDE, U'\u2590', L::Block, '#'},
    {0xDF, U'\u2580', L::TopScanLine, '-'},

    {0xE0, U'\u03B1', L::None, 'a'},
    {0xE1, U'\u00DF', L::None, 'B'},
    {0xE2, U'\u0393', L::None, 'G'},
    {0xE3, U'\u03C0', L::Pi, 'p'},
    {0xE4, U'\u03A3', L::None, 'S'},
    {0xE5, U'\u03C3', L::None, 's'},
    {0xE6, U'\u00B5', L::None, 'u'},
    {0xE7, U'\u03C4', L::None, 't'},
    {0xE8, U'\u03A6', L::None, 'F'},
    {0xE9, U'\u0398', L::None, 'O'},
    {0xEA, U'\u03A9', L::None, 'O'},
    {0xEB, U'\u03B4', L::None, 'd'},
    {0xEC, U'\u221E', L::None, '8'},
    {0xED, U'\u03C6', L::None, 'f'},
    {0xEE, U'\u03B5', L::None, 'e'},
    {0xEF, U'\u2229', L::None, 'n'},
    {0xF0, U'\u2261', L::None, '='},
    {0xF1, U'\u00B1', L::PlusMinus, '+'},
    {0xF2, U'\u2265', L::GreaterEqual, '>'},
    {0xF3, U'\u2264', L::LessEqual, '<'},
    {0xF4, U'\u2320', L::None, '|'},
    {0xF5, U'\u2321', L::None, '|'},
    {0xF6, U'\u00F7', L::None, '/'},
    {0xF7, U'\u2248', L::None, '~'},
    {0xF8, U'\u00B0', L::Degree, 'o'},
    {0xF9, U'\u2219', L::Bullet, '.'},
    {0xFA, U'\u00B7', L::Bullet, '.'},
    {0xFB, U'\u221A', L::None, 'v'},
    {0xFC, U'\u207F', L::None, 'n'},
    {0xFD, U'\u00B2', L::None, '2'},
    {0xFE, U'\u25A0', L::Block, '#'},
    {0xFF, U'\u00A0', L::None, ' '},
};

// What a lookup returns for a code. The code itself is not stored, since the position in the table
// is the code.
struct Entry {
  char32_t glyph;
  NarrowGlyph narrow;
};

constexpr std::array<Entry, 256> buildTable() {
  std::array<Entry, 256> table{};
  for (std::size_t c = 0x20; c < 0x7F; ++c)
    table[c] = Entry{static_cast<char32_t>(c), NarrowGlyph{L::None, static_cast<char>(c)}};
  // Rows are placed by their code, not by their position in the list, so their order is free. A
  // row for a code in 0x20..0x7E would replace the ASCII entry written above.
  for (const Row &r : kRows)
    table[r.code] = Entry{r.glyph, NarrowGlyph{r.line, r.ascii}};
  return table;
}

// Being constexpr, the table is ready before any code runs, so even initializers of static objects
// elsewhere can call the lookups.
constexpr std::array<Entry, 256> kTable = buildTable();

// 256 - (0x7F - 0x20) = 256 - 95 = 161 rows: 32 control codes, 0x7F and the 128 upper codes. Only
// the number is compared, so each code must still appear just once.
static_assert(std::size(kRows) == 256 - (0x7F - 0x20), "every non-ASCII code has one row");
// A spot check that a row ends up at its own code: 0xDB must hold the full block.
static_assert(kTable[0xDB].glyph == U'\u2588');

} // namespace

// A std::uint8_t cannot exceed 255, so it indexes the 256 entries without a range check.
char32_t cp437Glyph(std::uint8_t code) {
  return kTable[code].glyph;
}

NarrowGlyph cp437NarrowGlyph(std::uint8_t code) {
  return kTable[code].narrow;
}

// The match is exact, with no folding of look-alikes: U+00E9 gives 0x82 and U+00DF gives 0xE1, but
// the Greek beta U+03B2 gives nothing.
std::optional<std::uint8_t> cp437FromUnicode(char32_t ch) {
  // Answering here also keeps a space at 0x20, although code 0 has the same glyph. U+007F is left
  // out and finds no match below either.
  if (ch >= 0x20 && ch < 0x7F)
    return static_cast<std::uint8_t>(ch);
  // Starting at 0x80 is what keeps the pictures of the control codes from being typed: U+2665 is
  // the glyph of code 3, yet it is not found. The glyphs in this half must stay distinct, since
  // the lowest matching code wins. The counter is wider than a byte because an 8-bit one would
  // wrap from 0xFF to 0 and never end the loop.
  for (std::size_t c = 0x80; c <= 0xFF; ++c)
    if (kTable[c].glyph == ch)
      return static_cast<std::uint8_t>(c);
  return std::nullopt;
}

} // namespace pelkora
