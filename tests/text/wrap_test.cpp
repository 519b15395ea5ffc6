/*
 * Checks how words are laid into lines of a given width, and what happens to a word longer than a
 * line: cut into pieces or left whole and overlong. A table fixes exact results for single cases,
 * then one text is wrapped at fifty widths to check rules that hold whatever the layout.
 */
#include "text/wrap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelkora {
namespace {

using Lines = std::vector<std::string>;

struct WrapCase {
  const char *what;
  const char *text;
  std::size_t width;
  LongWords longWords;
  Lines lines;
};

constexpr auto kBroken = LongWords::Broken;
constexpr auto kWhole = LongWords::Whole;

// The blank between words counts towards the width: "ab cd" needs 2 + 1 + 2 = 5, so it fits in 5
// and splits at 4. In the quit box case "Cannot save:" and the path would take 12 + 1 + 34 = 47,
// one over 46, so the path moves down.
const WrapCase kWrapCases[] = {
    {"empty text", "", 10, kBroken, {}},
    {"empty text, words whole", "", 10, kWhole, {}},
    {"only blanks", "   ", 10, kWhole, {}},
    {"one word", "saved", 10, kBroken, {"saved"}},
    {"a word exactly the width", "abcd", 4, kBroken, {"abcd"}},
    {"two words exactly the width", "ab cd", 5, kWhole, {"ab cd"}},
    {"two words one over the width", "ab cd", 4, kWhole, {"ab", "cd"}},
    {"a word one over the width, broken", "abcde", 4, kBroken, {"abcd", "e"}},
    {"a word one over the width, whole", "abcde", 4, kWhole, {"abcde"}},
    {"a word twice the width", "abcdefgh", 4, kBroken, {"abcd", "efgh"}},
    // A long word starts a line of its own before it is broken.
    {"a long word after a short one",
     "to /home/abcdefghij",
     8,
     kBroken,
     {"to", "/home/ab", "cdefghij"}},
    {"the next word joins a long word's end", "abcdefghij x", 8, kBroken, {"abcdefgh", "ij x"}},
    {"a long word whole in the middle", "a bcdefg h", 4, kWhole, {"a", "bcdefg", "h"}},
    {"blanks inside a line stay", "a  b", 10, kWhole, {"a  b"}},
    {"blanks at a break go", "abc  de", 3, kBroken, {"abc", "de"}},
    {"a blank in front and behind", " a b ", 10, kWhole, {"a b"}},
    {"no width is one", "ab c", 0, kBroken, {"a", "b", "c"}},
    {"the quit box's width",
     "Cannot save: /home/someone/accounts/Checks.dta: No space left on device",
     46,
     kBroken,
     {"Cannot save:", "/home/someone/accounts/Checks.dta: No space", "left on device"}},
};

TEST(WrapTest, WordsIntoLines) {
  for (const WrapCase &c : kWrapCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(wrapWords(c.text, c.width, c.longWords), c.lines);
  }
}

// However long the words, a broken line never passes the width and no
// character is lost or added.
TEST(WrapTest, BrokenLinesKeepEveryCharacterWithinTheWidth) {
  const std::string text = "x " + std::string(101, 'p') + " yy " + std::string(46, 'q') + " z";
  // The run of 101 is cut at each of these widths, while the run of 46 fits whole from width 46
  // on, so both paths are taken.
  for (std::size_t width = 1; width <= 50; ++width) {
    SCOPED_TRACE(width);
    std::string joined;
    for (const std::string &line : wrapWords(text, width, LongWords::Broken)) {
      EXPECT_LE(line.size(), width) << line;
      EXPECT_FALSE(line.empty());
      // Blanks are left out because those at a break vanish, and where the breaks fall depends on
      // the width.
      for (char c : line)
        if (c != ' ')
          joined.push_back(c);
    }
    EXPECT_EQ(joined, "x" + std::string(101, 'p') + "yy" + std::string(46, 'q') + "z");
  }
}

} // namespace
} // namespace pelkora
