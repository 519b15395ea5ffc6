#include "screen/cp437.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <set>
#include <string>

namespace pelkora {
namespace {

// Glyphs are compared as text so that a failure prints a code point such as U+221A. The longest
// result, U+ with eight digits and the terminator, takes 11 of the 16 bytes.
std::string hex(char32_t c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
  return buf;
}

// The characters the program itself names, from its own screens.
TEST(Cp437Test, NamedCharacters) {
  struct Case {
    std::uint8_t code;
    char32_t glyph;
  } const kCases[] = {
      {251, U'\u221A'}, // check mark
      {219, U'\u2588'}, // full block
      {220, U'\u2584'}, // lower half block
      {223, U'\u2580'}, // upper half block
      {221, U'\u258C'}, // left half block
      {222, U'\u2590'}, // right half block
      {177, U'\u2592'}, // medium shade
      {176, U'\u2591'}, // light shade
      {' ', U' '},      {'7', U'7'}, {'Y', U'Y'},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(hex(cp437Glyph(c.code)), hex(c.glyph));
  }
}

// The pictures the PC shows for the control codes, which the C library's
// tables leave as control characters.
TEST(Cp437Test, ControlCodesHavePictures) {
  // The index is the code. Code 0 is drawn as a blank, the same glyph as the space.
  const char32_t kPictures[32] = {
      U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
      U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
      U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
      U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
  };
  for (int c = 0; c < 32; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(hex(cp437Glyph(static_cast<std::uint8_t>(c))), hex(kPictures[c]));
  }
  EXPECT_EQ(hex(cp437Glyph(127)), hex(U'\u2302'));
}

// The upper half against the C library's own IBM437 converter.
TEST(Cp437Test, UpperHalfMatchesTheSystemConverter) {
  // Naming the byte order keeps iconv from writing a byte-order mark, which would use up the four
  // bytes of room in out.
  iconv_t cd = iconv_open("UTF-32LE", "IBM437");
  if (cd == reinterpret_cast<iconv_t>(-1))
    GTEST_SKIP() << "this C library has no IBM437 converter";
  for (int c = 128; c < 256; ++c) {
    SCOPED_TRACE(c);
    char in = static_cast<char>(c);
    unsigned char out[4] = {};
    // iconv advances both pointers and lowers both counts, so they are set afresh for every code.
    char *inp = &in;
    char *outp = reinterpret_cast<char *>(out);
    std::size_t inLeft = 1, outLeft = sizeof out;
    ASSERT_NE(iconv(cd, &inp, &inLeft, &outp, &outLeft), static_cast<std::size_t>(-1));
    // Puts the little-endian bytes together: code 219 arrives as 88 25 00 00 and becomes 0x2588.
    const char32_t expected =
        char32_t{out[0]} | char32_t{out[1]} << 8 | char32_t{out[2]} << 16 | char32_t{out[3]} << 24;
    EXPECT_EQ(hex(cp437Glyph(static_cast<std::uint8_t>(c))), hex(expected));
  }
  iconv_close(cd);
}

TEST(Cp437Test, NoCodeDrawsAsAControlCharacterAndNoTwoCodesLookAlike) {
  std::set<char32_t> seen;
  // Starts at 1 because code 0 shares its glyph with the space, code 32, and would count as a
  // duplicate.
  for (int c = 1; c < 256; ++c) {
    SCOPED_TRACE(c);
    const char32_t g = cp437Glyph(static_cast<std::uint8_t>(c));
    EXPECT_FALSE(g < 0x20 || (g >= 0x7F && g < 0xA0)) << hex(g);
    EXPECT_TRUE(seen.insert(g).second) << hex(g);
  }
}

TEST(Cp437Test, TypedCharactersMapBack) {
  for (int c = 0x20; c < 256; ++c) {
    // Code 127 is drawn as a picture, like the codes below 0x20, which the loop also leaves out.
    if (c == 0x7F)
      continue;
    SCOPED_TRACE(c);
    EXPECT_EQ(cp437FromUnicode(cp437Glyph(static_cast<std::uint8_t>(c))), c);
  }
  EXPECT_FALSE(cp437FromUnicode(U'\u20AC')); // euro sign
  EXPECT_FALSE(cp437FromUnicode(U'\u263A')); // drawn for code 1, never typed as it
  EXPECT_FALSE(cp437FromUnicode(0x1B));
}

TEST(Cp437Test, NarrowStandInsArePrintableAscii) {
  for (int c = 0; c < 256; ++c) {
    SCOPED_TRACE(c);
    const char a = cp437NarrowGlyph(static_cast<std::uint8_t>(c)).ascii;
    EXPECT_TRUE(a >= 0x20 && a < 0x7F) << static_cast<int>(a);
    // Ordinary ASCII has to pass through unchanged, with no line glyph to replace it.
    if (c >= 0x20 && c < 0x7F) {
      EXPECT_EQ(a, c);
      EXPECT_EQ(cp437NarrowGlyph(static_cast<std::uint8_t>(c)).line, LineGlyph::None);
    }
  }
}

TEST(Cp437Test, FramesAndMarksStayReadableWithoutUnicode) {
  struct Case {
    std::uint8_t code;
    LineGlyph line;
    char ascii;
  } const kCases[] = {
      {219, LineGlyph::Block, '#'},        {176, LineGlyph::Shade, ':'},
      {177, LineGlyph::Shade, ':'},        {220, LineGlyph::BottomScanLine, '_'},
      {223, LineGlyph::TopScanLine, '-'},  {196, LineGlyph::HorizontalLine, '-'},
      {179, LineGlyph::VerticalLine, '|'}, {201, LineGlyph::UpperLeftCorner, '+'},
      {251, LineGlyph::None, 'v'},         {130, LineGlyph::None, 'e'},
      {0, LineGlyph::None, ' '},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(cp437NarrowGlyph(c.code).line, c.line);
    EXPECT_EQ(cp437NarrowGlyph(c.code).ascii, c.ascii);
  }
}

} // namespace
} // namespace pelkora
