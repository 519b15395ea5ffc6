/*
 * Checks UTF-8 decoding, whole-text validation and encoding at the edges of each sequence length.
 * Decoding looks at the front of a string and reports a kind, a character and a length; the tables
 * separate bytes that can never be right from a sequence that merely ends too soon. The last test
 * joins encoder and decoder by sending each code point outside the surrogates through both.
 */
#include "text/utf8.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace pelkora {
namespace {

using Kind = Utf8Char::Kind;

// Gives failure messages and traces a readable form, so a mismatch shows as U+00E9 and not as a
// bare number. Four digits is a minimum: 0x10FFFF prints as U+10FFFF, and even a full 32-bit value
// fits the buffer.
std::string codePoint(char32_t c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
  return buf;
}

struct DecodeCase {
  const char *what;
  std::string bytes;
  // CutShort means the bytes present are a sound beginning and the text ended; Malformed means
  // they are already wrong, whatever might follow.
  Kind kind;
  char32_t ch;        // for a character
  std::size_t length; // 1 for the others: a reader steps over one bad byte
};

// Worked example: in "\xc3\xa9" the lead carries 3 and the continuation 0x29, so 3 * 64 + 41 =
// 233, U+00E9. Overlong forms would give a value that fits fewer bytes: "\xe0\x80\x8a" works out
// to 0x0A, a newline. Some literals are split in two because a hex escape takes in all the hex
// digits after it, so "\xc3A" would be read as one escape.
const DecodeCase kDecodeCases[] = {
    {"ASCII", "A", Kind::Character, U'A', 1},
    {"NUL", std::string(1, '\0'), Kind::Character, 0, 1},
    {"two bytes", "\xc3\xa9", Kind::Character, U'\u00E9', 2},
    {"the first two-byte", "\xc2\x80", Kind::Character, 0x80, 2},
    {"the last two-byte", "\xdf\xbf", Kind::Character, 0x7FF, 2},
    {"three bytes", "\xe2\x96\x88", Kind::Character, U'\u2588', 3},
    {"the first three-byte", "\xe0\xa0\x80", Kind::Character, 0x800, 3},
    {"just below the surrogates", "\xed\x9f\xbf", Kind::Character, 0xD7FF, 3},
    {"just above the surrogates", "\xee\x80\x80", Kind::Character, 0xE000, 3},
    {"the last three-byte", "\xef\xbf\xbf", Kind::Character, 0xFFFF, 3},
    {"four bytes", "\xf0\x9f\x98\x80", Kind::Character, 0x1F600, 4},
    {"the first four-byte", "\xf0\x90\x80\x80", Kind::Character, 0x10000, 4},
    {"the last code point", "\xf4\x8f\xbf\xbf", Kind::Character, 0x10FFFF, 4},
    {"only the first character", "\xc3\xa9x", Kind::Character, U'\u00E9', 2},

    {"overlong two-byte C0", "\xc0\xb1", Kind::Malformed, 0, 1},
    {"overlong two-byte C1", "\xc1\xbf", Kind::Malformed, 0, 1},
    {"overlong three-byte", "\xe0\x9f\xbf", Kind::Malformed, 0, 1},
    {"overlong newline", "\xe0\x80\x8a", Kind::Malformed, 0, 1},
    {"overlong four-byte", "\xf0\x8f\xbf\xbf", Kind::Malformed, 0, 1},
    {"the first surrogate", "\xed\xa0\x80", Kind::Malformed, 0, 1},
    {"the last surrogate", "\xed\xbf\xbf", Kind::Malformed, 0, 1},
    {"past U+10FFFF", "\xf4\x90\x80\x80", Kind::Malformed, 0, 1},
    {"F5 begins nothing", "\xf5\x80\x80\x80", Kind::Malformed, 0, 1},
    {"FF begins nothing", "\xff", Kind::Malformed, 0, 1},
    {"a lone continuation byte", "\x80", Kind::Malformed, 0, 1},
    {"the last continuation byte alone", "\xbf", Kind::Malformed, 0, 1},
    {"ASCII where a continuation belongs",
     "\xc3"
     "A",
     Kind::Malformed, 0, 1},
    {"a lead where a continuation belongs", "\xe2\xc3\xa9", Kind::Malformed, 0, 1},
    {"third byte broken",
     "\xe2\x82"
     "A",
     Kind::Malformed, 0, 1},

    {"two-byte cut short", "\xc3", Kind::CutShort, 0, 1},
    {"three-byte cut after two", "\xe2\x82", Kind::CutShort, 0, 1},
    {"four-byte cut after three", "\xf0\x9f\x98", Kind::CutShort, 0, 1},
    // What is there already rules it out: no more bytes could mend it.
    {"cut short and overlong", "\xe0\x80", Kind::Malformed, 0, 1},
    {"cut short and a surrogate", "\xed\xa0", Kind::Malformed, 0, 1},
};

TEST(Utf8Test, DecodesTheFrontCharacter) {
  for (const DecodeCase &c : kDecodeCases) {
    SCOPED_TRACE(c.what);
    const Utf8Char got = decodeUtf8(c.bytes);
    EXPECT_EQ(static_cast<int>(got.kind), static_cast<int>(c.kind));
    // For the other kinds the table's 0 is a filler, so the decoded character is not compared; the
    // length still is.
    if (c.kind == Kind::Character) {
      EXPECT_EQ(codePoint(got.ch), codePoint(c.ch));
    }
    EXPECT_EQ(got.length, c.length);
  }
}

// One bad sequence anywhere fails the whole text, even after a good start such as "abc". The
// surrogate pair is D83D and DE00, which UTF-16 would join into U+1F600, but in UTF-8 each half is
// refused.
TEST(Utf8Test, WholeTexts) {
  struct Case {
    const char *what;
    std::string bytes;
    bool utf8;
  } const kCases[] = {
      {"empty", "", true},
      {"ASCII with controls", "a\tb\r\n", true},
      {"accents",
       "Cr\xc3\xa9"
       "dit",
       true},
      {"every length", "a\xc3\xa9\xe2\x96\x88\xf0\x9f\x98\x80", true},
      {"Latin-1",
       "Cr\xe9"
       "dit",
       false},
      {"cut at the end", "abc\xc3", false},
      {"an overlong newline inside",
       "a\xe0\x80\x8a"
       "b",
       false},
      {"a surrogate pair", "\xed\xa0\xbd\xed\xb8\x80", false},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(isUtf8(c.bytes), c.utf8);
  }
}

TEST(Utf8Test, EncodesEachLength) {
  struct Case {
    char32_t ch;
    std::string bytes;
  } const kCases[] = {
      {U'A', "A"},
      {0x7F, "\x7f"},
      {0x80, "\xc2\x80"},
      {U'\u00E9', "\xc3\xa9"},
      {0x7FF, "\xdf\xbf"},
      {0x800, "\xe0\xa0\x80"},
      {U'\u221A', "\xe2\x88\x9a"},
      {0xFFFF, "\xef\xbf\xbf"},
      {0x10000, "\xf0\x90\x80\x80"},
      {0x10FFFF, "\xf4\x8f\xbf\xbf"},
      // Never a character: written as U+FFFD.
      {0xD800, "\xef\xbf\xbd"},
      {0xDFFF, "\xef\xbf\xbd"},
      {0x110000, "\xef\xbf\xbd"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(codePoint(c.ch));
    // The leading "x" must survive, which shows that the bytes are appended and do not replace the
    // string.
    std::string out = "x";
    appendUtf8(out, c.ch);
    EXPECT_EQ(out, "x" + c.bytes);
  }
}

// Every character written reads back as itself, in the bytes written.
TEST(Utf8Test, EveryCharacterRoundTrips) {
  std::string bytes;
  for (char32_t ch = 0; ch <= 0x10FFFF; ++ch) {
    // Surrogates are written as U+FFFD, so they could not read back as themselves.
    if (ch >= 0xD800 && ch <= 0xDFFF)
      continue;
    // Needed because appendUtf8 adds to the string; without it decodeUtf8 would keep finding the
    // first character.
    bytes.clear();
    appendUtf8(bytes, ch);
    const Utf8Char got = decodeUtf8(bytes);
    // Comparing the length with the bytes written catches an encoder that leaves extra bytes
    // behind a good character. The test stops at the first mismatch, as a broken range could
    // otherwise report over a million.
    if (got.kind != Kind::Character || got.ch != ch || got.length != bytes.size()) {
      ADD_FAILURE() << codePoint(ch);
      return;
    }
  }
}

} // namespace
} // namespace pelkora
