#include "terminal/capabilities.h"

#include <algorithm>
#include <cstring>

// Last: the terminal description's header defines a macro for every
// capability name (lines, columns, bell...).
#include <curses.h>
#include <term.h>

namespace pelkora {

namespace {

// PC colour numbers 0..7 (blue 1, green 2, red 4) to the terminal's colours of
// the same name (red 1, green 2, blue 4).
constexpr int kTerminalColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

} // namespace

std::string withoutPadding(const char *s) {
  std::string out;
  if (s == nullptr || s == reinterpret_cast<const char *>(-1))
    return out;
  for (const char *p = s; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char *end = std::strchr(p, '>');
      if (end != nullptr) {
        p = end;
        continue;
      }
    }
    out.push_back(*p);
  }
  return out;
}

std::string withParameters(const std::string &format, int a, int b) {
  if (format.empty())
    return {};
  return withoutPadding(tiparm(format.c_str(), a, b));
}

// tigetstr and its kin take a non-const name in older ncurses headers.
std::string TerminfoReader::string(const char *name) const {
  const char *s = tigetstr(const_cast<char *>(name));
  if (s == nullptr || s == reinterpret_cast<const char *>(-1))
    return {};
  return s;
}

bool TerminfoReader::flag(const char *name) const {
  return tigetflag(const_cast<char *>(name)) > 0;
}

int TerminfoReader::number(const char *name) const {
  return tigetnum(const_cast<char *>(name));
}

namespace {

// A string of the description without its padding marks.
std::string described(const DescriptionReader &reader, const char *name) {
  return withoutPadding(reader.string(name).c_str());
}

struct StringCapability {
  const char *name;
  std::string TerminalStrings::*member;
};

// The strings taken as the description has them.
constexpr StringCapability kPlainStrings[] = {
    {"cup", &TerminalStrings::cup},
    {"clear", &TerminalStrings::clear},
    {"sgr0", &TerminalStrings::sgr0},
    {"op", &TerminalStrings::origPair},
    {"smacs", &TerminalStrings::lineSetOn},
    {"rmacs", &TerminalStrings::lineSetOff},
    {"enacs", &TerminalStrings::enableLineSet},
    {"civis", &TerminalStrings::cursorOff},
    {"cnorm", &TerminalStrings::cursorOn},
    {"smkx", &TerminalStrings::keypadOn},
    {"rmkx", &TerminalStrings::keypadOff},
    {"smcup", &TerminalStrings::screenOn},
    {"rmcup", &TerminalStrings::screenOff},
    {"bel", &TerminalStrings::ring},
    {"smir", &TerminalStrings::insertOn},
    {"rmir", &TerminalStrings::insertOff},
    {"ich1", &TerminalStrings::insertChar},
    {"ich", &TerminalStrings::insertChars},
    {"cuf", &TerminalStrings::right},
};

// Attributes that cannot be turned off again without sgr0 are not used.
constexpr StringCapability kAttributeStrings[] = {
    {"bold", &TerminalStrings::bold},
    {"blink", &TerminalStrings::blink},
    {"rev", &TerminalStrings::reverse},
    {"smul", &TerminalStrings::underline},
};

TerminalStrings terminalStrings(const DescriptionReader &reader) {
  TerminalStrings str;
  for (const StringCapability &cap : kPlainStrings)
    str.*cap.member = described(reader, cap.name);
  if (!str.sgr0.empty())
    for (const StringCapability &cap : kAttributeStrings)
      str.*cap.member = described(reader, cap.name);
  if (str.ring.empty())
    str.ring.assign(1, '\a');
  // Erased cells take the background colour in force only where the
  // terminal says so (back_color_erase); elsewhere blanks are written.
  if (reader.flag("bce"))
    str.erase = described(reader, "ech");
  return str;
}

// The colour strings for each PC colour, when the terminal has eight
// colours or more.
void describeColours(const DescriptionReader &reader, Capabilities &caps) {
  // ANSI colour numbers (setaf, setab) or the older PC-ordered ones (setf,
  // setb), whichever the terminal has.
  std::string setForeground = described(reader, "setaf");
  std::string setBackground = described(reader, "setab");
  bool pcOrder = false;
  if (setForeground.empty() || setBackground.empty()) {
    setForeground = described(reader, "setf");
    setBackground = described(reader, "setb");
    pcOrder = true;
  }
  const int colours = reader.number("colors");
  caps.colour = colours >= 8 && !setForeground.empty() && !setBackground.empty();
  caps.sixteenColours = caps.colour && colours >= 16;
  if (!caps.colour)
    return;
  for (std::size_t pc = 0; pc < 16; ++pc) {
    if (pc >= 8 && !caps.sixteenColours)
      break;
    const int base = pcOrder ? static_cast<int>(pc & 7) : kTerminalColour[pc & 7];
    caps.foregrounds[pc] = withParameters(setForeground, base + static_cast<int>(pc & 8));
    if (pc < 8)
      caps.backgrounds[pc] = withParameters(setBackground, base);
  }
}

} // namespace

Capabilities describeTerminal(const DescriptionReader &reader) {
  Capabilities caps;
  caps.str = terminalStrings(reader);
  caps.moveInVideo = reader.flag("msgr");
  caps.lastCellScrolls = reader.flag("am") && !reader.flag("xenl");
  caps.wrapsAtMargin = reader.flag("am") && reader.flag("xenl");
  caps.noColourVideo = std::max(0, reader.number("ncv"));
  caps.lineSetPairs = described(reader, "acsc");
  caps.describedRows = std::max(0, reader.number("lines"));
  caps.describedColumns = std::max(0, reader.number("cols"));
  describeColours(reader, caps);
  return caps;
}

std::vector<KeySequence> describedKeys(const DescriptionReader &reader) {
  std::vector<KeySequence> keys;
  for (const KeyCapability &cap : keyCapabilities()) {
    std::string bytes = described(reader, cap.name);
    if (!bytes.empty())
      keys.push_back({std::move(bytes), cap.key});
  }
  return keys;
}

} // namespace pelkora
