#pragma once
// Words laid into lines of a box or a notice, and a list of them in a
// sentence.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pelkora {

// What becomes of a word longer than a whole line: broken where the line is
// full (a long path in a box that shows every character), or kept whole on
// a line of its own for the caller to cut.
enum class LongWords { Broken, Whole };

// `text` in lines of at most `width` characters (at least 1), broken at
// blanks: each word goes on the line before it when it fits there after one
// blank. Blanks between words on one line stay as they were written; those
// where a line is broken go. No lines for an empty or blank text.
std::vector<std::string> wrapWords(std::string_view text, std::size_t width, LongWords longWords);

// The items as a sentence lists them: "a", "a and b", "a, b and c".
std::string inWords(const std::vector<std::string> &items);

} // namespace pelkora
