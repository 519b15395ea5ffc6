#pragma once
// What the terminal description says a terminal can do, reduced to the
// strings and facts the backend draws with. The description is read through
// an interface, so the same rules apply to the real one (terminfo) and to a
// table in a test.

#include "screen/key_decoder.h"

#include <array>
#include <string>
#include <vector>

namespace pelkora {

// One terminal description, by terminfo capability name.
class DescriptionReader {
public:
  virtual ~DescriptionReader() = default;
  // The string as the description has it, padding marks and all; empty
  // when it has none.
  virtual std::string string(const char *name) const = 0;
  virtual bool flag(const char *name) const = 0;
  // -1 when the description has none.
  virtual int number(const char *name) const = 0;
};

// The description set up by setupterm.
class TerminfoReader : public DescriptionReader {
public:
  std::string string(const char *name) const override;
  bool flag(const char *name) const override;
  int number(const char *name) const override;
};

// The terminal's strings the backend draws with, without padding marks;
// empty where it has none.
struct TerminalStrings {
  std::string cup, clear, sgr0, origPair, bold, blink, reverse, underline;
  std::string lineSetOn, lineSetOff, enableLineSet;
  std::string cursorOff, cursorOn, keypadOn, keypadOff, screenOn, screenOff;
  std::string ring, insertOn, insertOff, insertChar, insertChars;
  std::string right, erase; // parameterised: cursor right, erase characters
};

// Video attributes as no_color_video counts them.
inline constexpr int kNoColourBlink = 8, kNoColourBold = 32;

struct Capabilities {
  TerminalStrings str;
  bool colour = false;
  bool sixteenColours = false;
  int noColourVideo = 0;
  bool moveInVideo = true;      // the cursor may move with attributes on
  bool lastCellScrolls = false; // writing the bottom right cell scrolls
  // After the last column the next character goes on at the start of the
  // next row (automatic margins that wait for that character).
  bool wrapsAtMargin = false;
  // The colour strings for each PC colour, made once.
  std::array<std::string, 16> foregrounds;
  std::array<std::string, 8> backgrounds;
  // Pairs of a line-drawing letter and the character that draws it (acsc).
  std::string lineSetPairs;
  // The size the description gives, for a terminal that cannot say its
  // own; 0 where it gives none.
  int describedRows = 0, describedColumns = 0;
};

Capabilities describeTerminal(const DescriptionReader &reader);
// The key strings of the description, for the key decoder.
std::vector<KeySequence> describedKeys(const DescriptionReader &reader);

// A terminal string without its padding marks ($<5>), which only tputs
// understands and which would otherwise be printed.
std::string withoutPadding(const char *s);
// A parameterised string with its parameters filled in; empty when the
// terminal has no such string.
std::string withParameters(const std::string &format, int a, int b = 0);

} // namespace pelkora
