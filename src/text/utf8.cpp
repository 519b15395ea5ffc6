#include "text/utf8.h"

namespace pelkora {

Utf8Char decodeUtf8(std::string_view bytes) {
  constexpr Utf8Char kMalformed{Utf8Char::Kind::Malformed, 0, 1};
  if (bytes.empty())
    return {Utf8Char::Kind::CutShort, 0, 1};
  const auto b0 = static_cast<unsigned char>(bytes[0]);
  if (b0 < 0x80)
    return {Utf8Char::Kind::Character, b0, 1};
  // The second byte's range is narrower after the first bytes that could
  // begin an overlong form (C0, C1, E0, F0), a surrogate (ED) or a code
  // point past U+10FFFF (F4 and above).
  std::size_t length = 0;
  char32_t value = 0;
  unsigned char low = 0x80, high = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
    value = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    value = b0 & 0x0F;
    if (b0 == 0xE0)
      low = 0xA0;
    if (b0 == 0xED)
      high = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    value = b0 & 0x07;
    if (b0 == 0xF0)
      low = 0x90;
    if (b0 == 0xF4)
      high = 0x8F;
  } else {
    return kMalformed;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= bytes.size())
      return {Utf8Char::Kind::CutShort, 0, 1};
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < (i == 1 ? low : 0x80) || b > (i == 1 ? high : 0xBF))
      return kMalformed;
    value = (value << 6) | (b & 0x3F);
  }
  return {Utf8Char::Kind::Character, value, length};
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
