#include "terminal/glyphs.h"

#include "screen/cp437.h"
#include "text/utf8.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <langinfo.h>
#include <string>

namespace pelkora {

namespace {

// The letter of the VT100 line-drawing set for each line character; the
// terminal's acsc string says which of its characters draws it.
char lineLetter(LineGlyph g) {
  switch (g) {
  case LineGlyph::None:
    return 0;
  case LineGlyph::Block:
    return '0';
  case LineGlyph::Shade:
    return 'a';
  case LineGlyph::HorizontalLine:
    return 'q';
  case LineGlyph::VerticalLine:
    return 'x';
  case LineGlyph::UpperLeftCorner:
    return 'l';
  case LineGlyph::UpperRightCorner:
    return 'k';
  case LineGlyph::LowerLeftCorner:
    return 'm';
  case LineGlyph::LowerRightCorner:
    return 'j';
  case LineGlyph::LeftTee:
    return 't';
  case LineGlyph::RightTee:
    return 'u';
  case LineGlyph::TopTee:
    return 'w';
  case LineGlyph::BottomTee:
    return 'v';
  case LineGlyph::Cross:
    return 'n';
  case LineGlyph::TopScanLine:
    return 'o';
  case LineGlyph::BottomScanLine:
    return 's';
  case LineGlyph::Degree:
    return 'f';
  case LineGlyph::PlusMinus:
    return 'g';
  case LineGlyph::Bullet:
    return '~';
  case LineGlyph::Diamond:
    return '`';
  case LineGlyph::LeftArrow:
    return ',';
  case LineGlyph::RightArrow:
    return '+';
  case LineGlyph::UpArrow:
    return '-';
  case LineGlyph::DownArrow:
    return '.';
  case LineGlyph::LessEqual:
    return 'y';
  case LineGlyph::GreaterEqual:
    return 'z';
  case LineGlyph::Pi:
    return '{';
  case LineGlyph::Sterling:
    return '}';
  }
  return 0;
}

// The terminal's bytes for a character, or none when its character set
// cannot show it in one column. Every glyph of the code page is one column
// wide, so a UTF-8 terminal shows them all.
std::string encoded(char32_t u, bool utf8) {
  std::string out;
  if (utf8 || u < 0x80) {
    appendUtf8(out, u);
    return out;
  }
  const auto wc = static_cast<wchar_t>(u);
  if (::wcwidth(wc) != 1)
    return out;
  char buf[MB_LEN_MAX];
  std::mbstate_t state{};
  const std::size_t n = std::wcrtomb(buf, wc, &state);
  if (n == static_cast<std::size_t>(-1) || n == 0)
    return out;
  out.assign(buf, n);
  return out;
}

// C0, DEL and C1: the bytes a terminal takes as controls.
bool isControl(char ch) {
  const auto b = static_cast<unsigned char>(ch);
  return b < 0x20 || (b >= 0x7F && b < 0xA0);
}

} // namespace

GlyphTable buildGlyphs(bool utf8, std::string_view lineSetPairs, bool haveLineSet) {
  GlyphTable glyphs{};
  for (std::size_t code = 0; code < glyphs.size(); ++code) {
    const auto c = static_cast<std::uint8_t>(code);
    Glyph &g = glyphs[code];
    std::string bytes = encoded(cp437Glyph(c), utf8);
    bool lineSet = false;
    if (bytes.empty()) {
      const NarrowGlyph narrow = cp437NarrowGlyph(c);
      const char letter = lineLetter(narrow.line);
      // acsc pairs the set's letters with the characters the terminal draws
      // them with. One that is a control character (the PC's own codes in
      // some descriptions) would act on the terminal instead: the stand-in
      // is sent.
      for (std::size_t i = 0; haveLineSet && letter != 0 && i + 1 < lineSetPairs.size(); i += 2)
        if (lineSetPairs[i] == letter && !isControl(lineSetPairs[i + 1])) {
          bytes.assign(1, lineSetPairs[i + 1]);
          lineSet = true;
          break;
        }
      if (bytes.empty())
        bytes.assign(1, narrow.ascii);
    }
    std::memcpy(g.bytes, bytes.data(), std::min(bytes.size(), sizeof g.bytes));
    g.length = static_cast<std::uint8_t>(std::min(bytes.size(), sizeof g.bytes));
    g.lineSet = lineSet;
  }
  return glyphs;
}

bool environmentSaysUtf8() {
  for (const char *name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char *value = std::getenv(name);
    if (value == nullptr || *value == '\0')
      continue;
    std::string codeset;
    if (const char *dot = std::strchr(value, '.'))
      for (const char *p = dot + 1; *p != '\0' && *p != '@'; ++p)
        if (*p != '-')
          codeset.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(*p))));
    return codeset == "utf8";
  }
  return false;
}

bool localeIsUtf8() {
  const char *codeset = nl_langinfo(CODESET);
  return codeset != nullptr &&
         (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

} // namespace pelkora
