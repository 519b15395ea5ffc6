#include "text/utf8.h"

#include <optional>

namespace pelkora {

namespace {

// What a first byte begins: the length of its character, the bits of the
// value it carries, and the range of the second byte.
struct LeadByte {
  std::size_t length;
  unsigned char valueBits;
  unsigned char low, high;
};

// The second byte's range is narrower after the first bytes that could
// begin an overlong form (C0, C1, E0, F0), a surrogate (ED) or a code point
// past U+10FFFF (F4 and above); none for a byte no character begins with.
std::optional<LeadByte> leadByte(unsigned char b0) {
  if (b0 >= 0xC2 && b0 <= 0xDF)
    return LeadByte{2, 0x1F, 0x80, 0xBF};
  if (b0 == 0xE0)
    return LeadByte{3, 0x0F, 0xA0, 0xBF};
  if (b0 == 0xED)
    return LeadByte{3, 0x0F, 0x80, 0x9F};
  if (b0 >= 0xE1 && b0 <= 0xEF)
    return LeadByte{3, 0x0F, 0x80, 0xBF};
  if (b0 == 0xF0)
    return LeadByte{4, 0x07, 0x90, 0xBF};
  if (b0 == 0xF4)
    return LeadByte{4, 0x07, 0x80, 0x8F};
  if (b0 >= 0xF1 && b0 <= 0xF3)
    return LeadByte{4, 0x07, 0x80, 0xBF};
  return std::nullopt;
}

} // namespace

Utf8Char decodeUtf8(std::string_view bytes) {
  constexpr Utf8Char kMalformed{Utf8Char::Kind::Malformed, 0, 1};
  if (bytes.empty())
    return {Utf8Char::Kind::CutShort, 0, 1};
  const auto b0 = static_cast<unsigned char>(bytes[0]);
  if (b0 < 0x80)
    return {Utf8Char::Kind::Character, b0, 1};
  const auto lead = leadByte(b0);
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
