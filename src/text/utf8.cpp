#include "text/utf8.h"

namespace pelkora {

namespace {

// What the first bytes from `first` to `last` begin: the length of the
// character, the bits of its value they carry, and the range of the second
// byte. That range is narrower after the first bytes that could begin an
// overlong form (E0, F0), a surrogate (ED) or a code point past U+10FFFF
// (F4); no character begins with C0, C1 or F5 and above.
struct LeadBytes {
  unsigned char first, last;
  std::size_t length;
  unsigned char valueBits;
  unsigned char low, high;
};
constexpr LeadBytes kLeadBytes[] = {
    {0xC2, 0xDF, 2, 0x1F, 0x80, 0xBF}, // U+0080..U+07FF
    {0xE0, 0xE0, 3, 0x0F, 0xA0, 0xBF}, // U+0800..U+0FFF, none shorter
    {0xE1, 0xEC, 3, 0x0F, 0x80, 0xBF}, // U+1000..U+CFFF
    {0xED, 0xED, 3, 0x0F, 0x80, 0x9F}, // U+D000..U+D7FF, no surrogate
    {0xEE, 0xEF, 3, 0x0F, 0x80, 0xBF}, // U+E000..U+FFFF
    {0xF0, 0xF0, 4, 0x07, 0x90, 0xBF}, // U+10000..U+3FFFF, none shorter
    {0xF1, 0xF3, 4, 0x07, 0x80, 0xBF}, // U+40000..U+FFFFF
    {0xF4, 0xF4, 4, 0x07, 0x80, 0x8F}, // U+100000..U+10FFFF, none past
};

const LeadBytes *leadBytes(unsigned char b0) {
  for (const LeadBytes &lead : kLeadBytes)
    if (b0 >= lead.first && b0 <= lead.last)
      return &lead;
  return nullptr;
}

} // namespace

Utf8Char decodeUtf8(std::string_view bytes) {
  constexpr Utf8Char kMalformed{Utf8Char::Kind::Malformed, 0, 1};
  if (bytes.empty())
    return {Utf8Char::Kind::CutShort, 0, 1};
  const auto b0 = static_cast<unsigned char>(bytes[0]);
  if (b0 < 0x80)
    return {Utf8Char::Kind::Character, b0, 1};
  const LeadBytes *lead = leadBytes(b0);
  if (!lead)
    return kMalformed;
  char32_t value = b0 & lead->valueBits;
  for (std::size_t i = 1; i < lead->length; ++i) {
    if (i >= bytes.size())
      return {Utf8Char::Kind::CutShort, 0, 1};
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < (i == 1 ? lead->low : 0x80) || b > (i == 1 ? lead->high : 0xBF))
      return kMalformed;
    value = (value << 6) | (b & 0x3F);
  }
  return {Utf8Char::Kind::Character, value, lead->length};
}

bool isUtf8(std::string_view bytes) {
  while (!bytes.empty()) {
    const Utf8Char c = decodeUtf8(bytes);
    if (c.kind != Utf8Char::Kind::Character)
      return false;
    bytes.remove_prefix(c.length);
  }
  return true;
}

void appendUtf8(std::string &out, char32_t ch) {
  if (ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF))
    ch = 0xFFFD;
  if (ch < 0x80) {
    out.push_back(static_cast<char>(ch));
  } else if (ch < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (ch >> 6)));
    out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  } else if (ch < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (ch >> 12)));
    out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (ch >> 18)));
    out.push_back(static_cast<char>(0x80 | ((ch >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  }
}

} // namespace pelkora
