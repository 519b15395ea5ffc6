// Texts from a statement file made into the one-line UTF-8 the program
// shows and keeps, and into the text a message quotes.

#include "screen/cp437.h"
#include "statement/statement.h"
#include "text/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace pelkora {
namespace {

TEST(CleanTextTest, Utf8KeptAndAnythingElseTakenAsWindows1252) {
  struct Case {
    const char *what;
    std::string bytes;
    std::string text;
  } const kCases[] = {
      {"plain", "PAYROLL ACME", "PAYROLL ACME"},
      {"UTF-8 kept",
       "Cr\xc3\xa9"
       "dit \xc2\xa3",
       "Cr\xc3\xa9"
       "dit \xc2\xa3"},
      {"Windows-1252 made UTF-8",
       "Cr\xe9"
       "dit",
       "Cr\xc3\xa9"
       "dit"},
      // What the code page lacks is shown by its nearest form, never dropped.
      {"Windows-1252's euro, dashes and quotes", "\x80 5 \x96 \x97 \x93x\x94 \x91y\x92 \x84z\x85",
       "EUR 5 - - \"x\" 'y' \"z..."},
      {"the same written in UTF-8",
       "\xe2\x82\xac 5 \xe2\x80\x93 \xe2\x80\x94 \xe2\x80\x9cx\xe2\x80\x9d "
       "\xe2\x80\x98y\xe2\x80\x99 "
       "\xe2\x80\x9ez\xe2\x80\xa6",
       "EUR 5 - - \"x\" 'y' \"z..."},
      {"letters the code page lacks lose their accents", "S\xe3o Jo\xe3o \xd8re", "Sao Joao Ore"},
      {"C1 controls are blanks, in UTF-8 too",
       "a\xc2\x9b"
       "b\xc2\x85"
       "c",
       "a b c"},
      {"Windows-1252's five undefined codes are blanks",
       "a\x81\x8d\x8f\x90\x9d"
       "b",
       "a b"},
      {"controls are blanks, runs of blanks one", "\ta\r\n\x7f b  ", "a b"},
      {"UTF-8 cut at the end is Windows-1252", "Caf\xc3", "CafA"},
      // Forms UTF-8 forbids are not kept as they are: an overlong newline
      // would otherwise reach the screen and the files as a character.
      {"an overlong newline", "x\xe0\x80\x8ay",
       "x\xc3\xa0"
       "EURSy"},
      {"a surrogate", "x\xed\xa0\x80",
       "x\xc3\xad\xc2\xa0"
       "EUR"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(cleanText(c.bytes), c.text);
  }
}

// Whatever a Windows-1252 file holds, the screen can show every character
// of its texts: a character of that code page the screen lacks would be
// drawn as "?".
TEST(CleanTextTest, EveryWindows1252CharacterComesOutAsOneTheScreenHas) {
  for (int b = 0x20; b <= 0xFF; ++b) {
    const std::string text = cleanText(std::string(1, static_cast<char>(b)), Charset::Windows1252);
    SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << b << " gives \"" << text << "\"");
    // A blank, DEL and the five codes Windows-1252 leaves undefined are
    // blanks; every other byte is a character.
    const bool blank =
        b == 0x20 || b == 0x7F || b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
    ASSERT_EQ(text.empty(), blank);
    for (std::size_t i = 0; i < text.size();) {
      const Utf8Char c = decodeUtf8(std::string_view(text).substr(i));
      ASSERT_EQ(c.kind, Utf8Char::Kind::Character);
      EXPECT_TRUE(cp437FromUnicode(c.ch)) << "U+" << std::hex << static_cast<unsigned>(c.ch);
      i += c.length;
    }
  }
}

TEST(CleanTextTest, TextIsCutOnAWholeCharacter) {
  // Cut in the bytes, "Cré" would end in half a character and the text be
  // taken for Windows-1252.
  EXPECT_EQ(cleanText("Cr\xc3\xa9"
                      "dit",
                      Charset::Utf8, 3),
            "Cr\xc3\xa9");
  EXPECT_EQ(cleanText("ab   cd", Charset::Utf8, 3), "ab");
}

// A message quotes a file's text with its control characters shown by
// their codes: none reaches the terminal, and none is hidden from the
// reader as a blank would hide it.
TEST(CleanTextTest, MessagesShowControlCharactersByTheirCodes) {
  struct Case {
    const char *what;
    std::string bytes;
    Charset charset;
    std::string text;
  } const kCases[] = {
      {"an escape sequence", "a\x1b[31mb", Charset::Utf8, "a\\x1B[31mb"},
      {"a tab, a newline, DEL", "a\tb\nc\x7f", Charset::Utf8, "a\\x09b\\x0Ac\\x7F"},
      {"a C1 control introducer in UTF-8",
       "x\xc2\x9b"
       "2J",
       Charset::Utf8, "x\\u009B2J"},
      {"the same byte in Windows-1252 is a character", "x\x9b", Charset::Windows1252, "x>"},
      {"an undefined code of Windows-1252", "x\x81", Charset::Windows1252, "x\\u0081"},
      {"a long text cut with a mark", std::string(50, 'a'), Charset::Utf8,
       std::string(17, 'a') + "..."},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(messageText(c.bytes, c.charset, 20), c.text);
  }
}

} // namespace
} // namespace pelkora
