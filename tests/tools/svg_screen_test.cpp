/*
 * Builds small text screens in memory, renders each with renderSvg and checks the SVG as a string.
 * Every test starts from its own ScreenModel, changes cells through put where it needs any, then
 * looks for exact elements and counts tags with countOf. The expected coordinates follow from
 * cells 10 units wide and 20 high, with rows and columns counted from 1.
 */
#include "svg_screen.h"

#include <gtest/gtest.h>

#include <string>

namespace pelkora::tools {
namespace {

// Puts text on row `row` from `column` in one attribute.
void put(ScreenModel &model, int row, int column, std::string_view text, std::uint8_t attr) {
  for (char ch : text)
    model.at(row, column++) = Cell{static_cast<std::uint8_t>(ch), attr};
}

int countOf(const std::string &haystack, const std::string &needle) {
  int n = 0;
  for (auto pos = haystack.find(needle); pos != std::string::npos;
       pos = haystack.find(needle, pos + 1))
    ++n;
  return n;
}

// The 80 cells of a row share one background, so they merge into a single rectangle 80 * 10 = 800
// wide, and 25 rows give 25 of them. Spaces start no text run, hence no text element.
TEST(SvgScreenTest, BlankScreenIsOneBackgroundRectanglePerRowAndNoText) {
  ScreenModel model; // light grey spaces on black
  const std::string svg = renderSvg(model, "blank");
  EXPECT_EQ(countOf(svg, "<rect "), 25);
  EXPECT_EQ(countOf(svg, "width=\"800\" height=\"20\" fill=\"#000000\""), 25);
  EXPECT_EQ(countOf(svg, "<text "), 0);
  EXPECT_NE(svg.find("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"800\" height=\"500\""),
            std::string::npos);
  EXPECT_NE(svg.find("<title>blank</title>"), std::string::npos);
}

// Row 3, column 3 gives x = (3 - 1) * 10 = 20, a rectangle top of (3 - 1) * 20 = 40 and a baseline
// of 40 + 15 = 55. The six characters fill columns 3 to 8, so a joined run is 60 long; when the
// colour changes at column 7, the second run starts at x = 60 and is 20 long.
TEST(SvgScreenTest, TextRunsFollowTheColours) {
  struct Case {
    const char *name;
    std::uint8_t attrA, attrB; // "AB C" in attrA, then "DE" in attrB right after
    const char *expected;      // what must appear in the picture
    int texts;
  } kCases[] = {
      {"same colours make one run, blanks inside kept", 0x1E, 0x1E,
       "<text x=\"20\" y=\"55\" textLength=\"60\" fill=\"#FFFF55\">AB CDE</text>", 1},
      {"blinking is drawn steady", 0x1E, 0x9E,
       "<text x=\"20\" y=\"55\" textLength=\"60\" fill=\"#FFFF55\">AB CDE</text>", 1},
      {"another text colour starts a run", 0x1E, 0x1C,
       "<text x=\"60\" y=\"55\" textLength=\"20\" fill=\"#FF5555\">DE</text>", 2},
      {"background under the text", 0x1E, 0x1E,
       "<rect x=\"20\" y=\"40\" width=\"60\" height=\"20\" fill=\"#0000AA\"/>", 1},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    ScreenModel model;
    put(model, 3, 3, "AB C", c.attrA);
    put(model, 3, 7, "DE", c.attrB);
    const std::string svg = renderSvg(model, "t");
    EXPECT_NE(svg.find(c.expected), std::string::npos) << svg;
    // The search above would still pass if extra runs were drawn, so the count pins how the text
    // was split.
    EXPECT_EQ(countOf(svg, "<text "), c.texts) << svg;
  }
}

TEST(SvgScreenTest, CharactersAreCodePage437InXmlSafeForm) {
  ScreenModel model;
  // The zero is added as a separate char because a literal would end there; put then receives its
  // full length. It must come out as the space between the escaped signs and the root sign.
  const std::string row = std::string("<&>") + '\0' + static_cast<char>(251) +
                          static_cast<char>(196) + static_cast<char>(225) + static_cast<char>(3);
  put(model, 1, 1, row, 0x07);
  const std::string svg = renderSvg(model, "a < b");
  EXPECT_NE(svg.find(">&lt;&amp;&gt; √─ß♥</text>"), std::string::npos) << svg;
  EXPECT_NE(svg.find("<title>a &lt; b</title>"), std::string::npos);
}

// Attribute 0x7B has text colour 11 (#55FFFF) on background 7, so an expected rectangle can't be
// mistaken for a background one. A lower half in row 3 starts at 40 + 20 / 2 = 50 and is 10 high.
TEST(SvgScreenTest, BlocksAndShadesAreRectanglesInTheTextColour) {
  struct Case {
    const char *name;
    std::uint8_t code;
    std::size_t cells;
    const char *expected;
  } kCases[] = {
      {"full blocks join", 219, 3,
       "<rect x=\"0\" y=\"40\" width=\"30\" height=\"20\" fill=\"#55FFFF\"/>"},
      {"lower halves join", 220, 2,
       "<rect x=\"0\" y=\"50\" width=\"20\" height=\"10\" fill=\"#55FFFF\"/>"},
      {"upper half", 223, 1,
       "<rect x=\"0\" y=\"40\" width=\"10\" height=\"10\" fill=\"#55FFFF\"/>"},
      {"left half", 221, 1, "<rect x=\"0\" y=\"40\" width=\"5\" height=\"20\" fill=\"#55FFFF\"/>"},
      {"right half", 222, 1, "<rect x=\"5\" y=\"40\" width=\"5\" height=\"20\" fill=\"#55FFFF\"/>"},
      {"medium shade", 177, 2,
       "<rect x=\"0\" y=\"40\" width=\"20\" height=\"20\" fill=\"#55FFFF\" fill-opacity=\"0.5\"/>"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    ScreenModel model;
    put(model, 3, 1, std::string(c.cells, static_cast<char>(c.code)), 0x7B);
    const std::string svg = renderSvg(model, "t");
    EXPECT_NE(svg.find(c.expected), std::string::npos) << svg;
    // Block characters are drawn as shapes only; a glyph as well would paint them twice.
    EXPECT_EQ(countOf(svg, "<text "), 0);
  }
}

} // namespace
} // namespace pelkora::tools
