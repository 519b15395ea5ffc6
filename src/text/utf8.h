#pragma once
// UTF-8 by its rules: no overlong form, no surrogate, nothing above
// U+10FFFF. Every reader and writer of it in the program goes through here.

#include <cstddef>
#include <string>
#include <string_view>

namespace pelkora {

// What the bytes at the front of a text hold.
struct Utf8Char {
  enum class Kind {
    Character, // `ch`, in `length` bytes
    CutShort,  // the start of a character the bytes end before
    Malformed, // a first byte that begins none, or one that breaks it off
  };
  Kind kind;
  char32_t ch;
  std::size_t length;
};

// The character at the front of `bytes` (ASCII included). `length` is 1 for
// the other kinds, so a reader going on after a bad byte steps over it alone.
Utf8Char decodeUtf8(std::string_view bytes);

// Whether every byte of `bytes` belongs to a whole character.
bool isUtf8(std::string_view bytes);

// Appends a Unicode character in UTF-8 (a code point above U+10FFFF or a
// surrogate is the caller's fault and is written as U+FFFD).
void appendUtf8(std::string &out, char32_t ch);

} // namespace pelkora
