// Texts from a statement file made into the one-line UTF-8 the program
// shows and keeps.

#include "statement/statement.h"

#include <gtest/gtest.h>

#include <string>

namespace pelkora {
namespace {

TEST(CleanTextTest, Utf8KeptAndAnythingElseTakenAsLatin1) {
  struct Case {
    const char *what;
    std::string bytes;
    std::string text;
  } const kCases[] = {
      {"plain", "PAYROLL ACME", "PAYROLL ACME"},
      {"UTF-8 kept",
       "Cr\xc3\xa9"
       "dit \xe2\x82\xac",
       "Cr\xc3\xa9"
       "dit \xe2\x82\xac"},
      {"Latin-1 made UTF-8",
       "Cr\xe9"
       "dit",
       "Cr\xc3\xa9"
       "dit"},
      {"Latin-1's control codes are blanks",
       "a\x85\x9f"
       "b\xa0",
       "a b\xc2\xa0"},
      {"controls are blanks, runs of blanks one", "\ta\r\n\x7f b  ", "a b"},
      {"UTF-8 cut at the end is Latin-1", "Caf\xc3", "Caf\xc3\x83"},
      // Forms UTF-8 forbids are not kept as they are: an overlong newline
      // would otherwise reach the screen and the files as a character.
      {"an overlong newline", "x\xe0\x80\x8ay", "x\xc3\xa0 y"},
      {"a surrogate", "x\xed\xa0\x80", "x\xc3\xad\xc2\xa0"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(cleanText(c.bytes), c.text);
  }
}

} // namespace
} // namespace pelkora
