#pragma once
// What each code page 437 code is sent as on one terminal and locale: its
// Unicode glyph in UTF-8, the locale's own character, a character of the
// terminal's line-drawing set, or an ASCII stand-in.

#include <array>
#include <climits>
#include <cstdint>
#include <string_view>

namespace pelkora {

struct Glyph {
  char bytes[MB_LEN_MAX > 8 ? MB_LEN_MAX : 8] = {' '};
  std::uint8_t length = 1;
  bool lineSet = false; // sent while the line-drawing set is selected
};
using GlyphTable = std::array<Glyph, 256>;

// `lineSetPairs` is the terminal's acsc string; `haveLineSet` whether it can
// select that set at all. Outside UTF-8 the C library's locale converts.
GlyphTable buildGlyphs(bool utf8, std::string_view lineSetPairs, bool haveLineSet);

// Whether the terminal takes UTF-8, by the locale settings the environment
// names, in the order the C library weighs them (LC_ALL, LC_CTYPE, LANG).
bool environmentSaysUtf8();
// Whether the C library's character set, once set from the environment, is UTF-8.
bool localeIsUtf8();

} // namespace pelkora
