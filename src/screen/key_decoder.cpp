#include "screen/key_decoder.h"

#include "screen/cp437.h"
#include "text/utf8.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace pelkora {
namespace {

constexpr char kEscByte = '\x1b';

// The keys that have a name, with the PC scan code of each modified form. As
// on the PC keyboard, Alt wins over Ctrl and Ctrl over Shift, and Shift leaves
// the cursor and editing keys as they are.
// clang-format off
enum class Named : std::uint8_t {
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  Home, Up, PgUp, Left, Right, End, Down, PgDn, Ins, Del,
};

struct NamedRow {
  std::uint8_t plain, shift, ctrl, alt;
};

constexpr NamedRow kNamed[] = {
    // plain shift ctrl alt
    {59,  84,  94,  104}, // F1
    {60,  85,  95,  105}, // F2
    {61,  86,  96,  106}, // F3
    {62,  87,  97,  107}, // F4
    {63,  88,  98,  108}, // F5
    {64,  89,  99,  109}, // F6
    {65,  90,  100, 110}, // F7
    {66,  91,  101, 111}, // F8
    {67,  92,  102, 112}, // F9
    {68,  93,  103, 113}, // F10
    {133, 135, 137, 139}, // F11
    {134, 136, 138, 140}, // F12
    {71,  71,  119, 151}, // Home
    {72,  72,  141, 152}, // Up
    {73,  73,  132, 153}, // PgUp
    {75,  75,  115, 155}, // Left
    {77,  77,  116, 157}, // Right
    {79,  79,  117, 159}, // End
    {80,  80,  145, 160}, // Down
    {81,  81,  118, 161}, // PgDn
    {82,  82,  146, 162}, // Ins
    {83,  83,  147, 163}, // Del
};
// clang-format on
static_assert(std::size(kNamed) == static_cast<std::size_t>(Named::Del) + 1,
              "one row for each named key");

struct Modifiers {
  bool shift = false, alt = false, ctrl = false;
};

// xterm's modifier parameter: 1 + (Shift 1, Alt 2, Ctrl 4, Meta 8); Meta is
// taken as Alt. Nothing for a value no terminal sends.
std::optional<Modifiers> xtermModifiers(int parameter) {
  if (parameter < 1 || parameter > 16)
    return std::nullopt;
  const int bits = parameter - 1;
  return Modifiers{(bits & 1) != 0, (bits & 10) != 0, (bits & 4) != 0};
}

Key namedKey(Named name, Modifiers m) {
  const NamedRow &row = kNamed[static_cast<int>(name)];
  if (m.alt)
    return Key::scan(row.alt);
  if (m.ctrl)
    return Key::scan(row.ctrl);
  if (m.shift)
    return Key::scan(row.shift);
  return Key::scan(row.plain);
}

// The PC scan codes of Alt with a character key, by ASCII code; 0 where Alt
// with that character has no key of its own. Shifted characters share the
// code of their key (Alt+! is Alt+1).
constexpr std::array<std::uint8_t, 128> buildAltTable() {
  std::array<std::uint8_t, 128> t{};
  constexpr const char *kLetterRows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  constexpr std::uint8_t kRowStart[] = {16, 30, 44};
  for (int r = 0; r < 3; ++r)
    for (int i = 0; kLetterRows[r][i] != '\0'; ++i) {
      const char c = kLetterRows[r][i];
      const auto code = static_cast<std::uint8_t>(kRowStart[r] + i);
      t[static_cast<unsigned char>(c)] = code;
      t[static_cast<unsigned char>(c - 'a' + 'A')] = code;
      t[static_cast<unsigned char>(c - 'a' + 1)] = code; // Ctrl+Alt+letter
    }
  struct Pair {
    char c;
    std::uint8_t code;
  };
  constexpr Pair kOthers[] = {
      {'1', 120}, {'!', 120}, {'2', 121}, {'@', 121},   {'3', 122}, {'#', 122},  {'4', 123},
      {'$', 123}, {'5', 124}, {'%', 124}, {'6', 125},   {'^', 125}, {'7', 126},  {'&', 126},
      {'8', 127}, {'*', 127}, {'9', 128}, {'(', 128},   {'0', 129}, {')', 129},  {'-', 130},
      {'_', 130}, {'=', 131}, {'+', 131}, {'[', 26},    {'{', 26},  {']', 27},   {'}', 27},
      {';', 39},  {':', 39},  {'\'', 40}, {'"', 40},    {'`', 41},  {'~', 41},   {'\\', 43},
      {'|', 43},  {',', 51},  {'<', 51},  {'.', 52},    {'>', 52},  {'/', 53},   {'?', 53},
      {' ', 57},  {'\r', 28}, {'\n', 28}, {'\x7f', 14}, {'\b', 14}, {'\t', 165}, {'\x1b', 1},
  };
  for (const Pair &p : kOthers)
    t[static_cast<unsigned char>(p.c)] = p.code;
  return t;
}

constexpr std::array<std::uint8_t, 128> kAltScan = buildAltTable();

std::optional<Key> altOf(std::uint32_t ch) {
  if (ch >= 128 || kAltScan[ch] == 0)
    return std::nullopt;
  return Key::scan(kAltScan[ch]);
}

// Alt added to a key already decoded (Esc before an escape sequence).
std::optional<Key> withAlt(Key key) {
  if (!key.extended)
    return altOf(key.code == kEnter ? '\r' : key.code);
  for (const NamedRow &row : kNamed)
    if (key.code == row.plain || key.code == row.shift || key.code == row.ctrl ||
        key.code == row.alt)
      return Key::scan(row.alt);
  return std::nullopt;
}

// A character given by its Unicode value (CSI u and modifyOtherKeys reports).
std::optional<Key> characterKey(std::uint32_t ch) {
  switch (ch) {
  case '\r':
  case '\n':
    return Key::character(kEnter);
  case '\x7f':
  case '\b':
    return Key::character(kBackspace);
  default:
    break;
  }
  if (ch < 0x20)
    return Key::character(static_cast<std::uint8_t>(ch));
  if (auto code = cp437FromUnicode(static_cast<char32_t>(ch)))
    return Key::character(*code);
  return std::nullopt;
}

std::optional<Key> reportedCharacter(std::uint32_t ch, Modifiers m) {
  if (m.alt)
    return altOf(ch);
  if (m.ctrl && ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z')))
    return Key::character(static_cast<std::uint8_t>(ch & 0x1F));
  return characterKey(ch);
}

// The VT220 numbering of the keys sent as ESC [ n ~ (rxvt's 7 and 8 for
// Home and End), and the letters that end ESC [ ... x and ESC O ... x.
struct NumberedKey {
  int number;
  Named key;
};
constexpr NumberedKey kTildeKeys[] = {
    {1, Named::Home}, {2, Named::Ins},  {3, Named::Del},  {4, Named::End},  {5, Named::PgUp},
    {6, Named::PgDn}, {7, Named::Home}, {8, Named::End},  {11, Named::F1},  {12, Named::F2},
    {13, Named::F3},  {14, Named::F4},  {15, Named::F5},  {17, Named::F6},  {18, Named::F7},
    {19, Named::F8},  {20, Named::F9},  {21, Named::F10}, {23, Named::F11}, {24, Named::F12},
};

struct LetterKey {
  char letter;
  Named key;
};
constexpr LetterKey kLetterKeys[] = {
    {'A', Named::Up},   {'B', Named::Down}, {'C', Named::Right}, {'D', Named::Left},
    {'H', Named::Home}, {'F', Named::End},  {'P', Named::F1},    {'Q', Named::F2},
    {'R', Named::F3},   {'S', Named::F4},
};

std::optional<Named> tildeKey(int n) {
  for (const NumberedKey &k : kTildeKeys)
    if (k.number == n)
      return k.key;
  return std::nullopt;
}

std::optional<Named> letterKey(char c) {
  for (const LetterKey &k : kLetterKeys)
    if (k.letter == c)
      return k.key;
  return std::nullopt;
}

// rxvt's lower-case arrows: ESC [ a is Shift+Up, ESC O a is Ctrl+Up.
std::optional<Named> rxvtArrow(char c) {
  if (c < 'a' || c > 'd')
    return std::nullopt;
  return letterKey(static_cast<char>(c - 'a' + 'A'));
}

// The keypad in application mode sends ESC O and a letter for each key.
struct KeypadKey {
  char letter;
  char typed;
};
constexpr KeypadKey kKeypad[] = {
    {'p', '0'}, {'q', '1'}, {'r', '2'}, {'s', '3'},  {'t', '4'},  {'u', '5'}, {'v', '6'},
    {'w', '7'}, {'x', '8'}, {'y', '9'}, {'n', '.'},  {'l', ','},  {'k', '+'}, {'m', '-'},
    {'j', '*'}, {'o', '/'}, {'X', '='}, {'I', '\t'}, {'M', '\r'},
};

std::optional<Key> keypadKey(char c) {
  for (const KeypadKey &k : kKeypad)
    if (k.letter == c)
      return Key::character(k.typed == '\r' ? kEnter : static_cast<std::uint8_t>(k.typed));
  return std::nullopt;
}

bool isParameterByte(char c) {
  return c >= 0x30 && c <= 0x3F;
}
bool isIntermediateByte(char c) {
  return c >= 0x20 && c <= 0x2F && c != '$';
}
// rxvt ends its Shift forms with '$', which is an intermediate byte by the
// book; no key sequence goes on after it, so it ends the sequence here.
bool isFinalByte(char c) {
  return (c >= 0x40 && c <= 0x7E) || c == '$';
}

// Numbers of a parameter string "1;5"; empty ones are 0, nothing when it holds
// anything but digits and semicolons.
std::optional<std::vector<int>> numbers(std::string_view text) {
  std::vector<int> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = std::min(text.find(';', start), text.size());
    const std::string_view part = text.substr(start, end - start);
    int value = 0;
    if (!part.empty()) {
      if (part.size() > 6)
        return std::nullopt;
      auto [p, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
      if (ec != std::errc() || p != part.data() + part.size())
        return std::nullopt;
    }
    out.push_back(value);
    if (end == text.size())
      return out;
    start = end + 1;
  }
}

// ESC [ n ; m ~: a named key by its number, or xterm's modifyOtherKeys
// ESC [ 27 ; m ; ch ~.
std::optional<Key> csiTildeKey(const std::vector<int> &n) {
  const int p1 = n[0];
  if (p1 == 27 && n.size() == 3) {
    auto m = xtermModifiers(n[1]);
    return m ? reportedCharacter(static_cast<std::uint32_t>(n[2]), *m) : std::nullopt;
  }
  const int p2 = n.size() > 1 ? n[1] : 1;
  const auto key = tildeKey(p1);
  const auto m = xtermModifiers(p2 == 0 ? 1 : p2);
  if (!key || !m || n.size() > 2)
    return std::nullopt;
  return namedKey(*key, *m);
}

// ESC [ x by its final letter: rxvt's Shift+arrow, or ESC [ 1 ; m x and the
// older ESC [ m x.
std::optional<Key> csiLetterKey(const std::vector<int> &n, char final) {
  const int p1 = n[0];
  if (auto key = rxvtArrow(final))
    return n.size() == 1 && p1 == 0 ? std::optional(namedKey(*key, Modifiers{true, false, false}))
                                    : std::nullopt;
  const auto key = letterKey(final);
  if (!key || n.size() > 2)
    return std::nullopt;
  const int modifier = n.size() == 2 ? n[1] : (p1 == 0 ? 1 : p1);
  if (n.size() == 2 && p1 > 1)
    return std::nullopt;
  const auto m = xtermModifiers(modifier == 0 ? 1 : modifier);
  return m ? std::optional(namedKey(*key, *m)) : std::nullopt;
}

// ESC [ params final, by the standard forms.
std::optional<Key> csiKey(std::string_view params, char final) {
  if (!params.empty() &&
      (params[0] == '<' || params[0] == '=' || params[0] == '>' || params[0] == '?'))
    return std::nullopt; // private reports: mouse, replies to queries
  const auto n = numbers(params);
  if (!n)
    return std::nullopt;
  const int p1 = (*n)[0];
  const int p2 = n->size() > 1 ? (*n)[1] : 1;
  switch (final) {
  case '~':
    return csiTildeKey(*n);
  case '^':
  case '$':
  case '@': { // rxvt: Ctrl, Shift, Ctrl+Shift
    const auto key = tildeKey(p1);
    if (!key || n->size() > 1)
      return std::nullopt;
    return namedKey(*key, Modifiers{final != '^', false, final != '$'});
  }
  case 'u': { // ESC [ ch ; m u
    auto m = xtermModifiers(p2 == 0 ? 1 : p2);
    return m && n->size() <= 2 ? reportedCharacter(static_cast<std::uint32_t>(p1), *m)
                               : std::nullopt;
  }
  case 'Z':
    return Key::scan(scan::ShiftTab);
  default:
    return csiLetterKey(*n, final);
  }
}

// ESC O params final.
std::optional<Key> ss3Key(std::string_view params, char final) {
  const auto n = numbers(params);
  if (!n || n->size() > 2)
    return std::nullopt;
  const int modifier = n->back();
  const auto m = xtermModifiers(modifier == 0 ? 1 : modifier);
  if (!m)
    return std::nullopt;
  if (auto key = letterKey(final))
    return namedKey(*key, *m);
  if (auto key = rxvtArrow(final))
    return namedKey(*key, Modifiers{false, false, true});
  if (auto key = keypadKey(final))
    return m->alt ? withAlt(*key) : key;
  return std::nullopt;
}

// Bytes a CSI or SS3 sequence may hold before it is taken as hostile and the
// rest of it is skipped without being kept.
constexpr std::size_t kLongestSequence = 64;

constexpr KeyCapability kCapabilities[] = {
    {"kf1", Key::scan(scan::F1)},        {"kf2", Key::scan(scan::F2)},
    {"kf3", Key::scan(scan::F3)},        {"kf4", Key::scan(scan::F4)},
    {"kf5", Key::scan(scan::F5)},        {"kf6", Key::scan(scan::F6)},
    {"kf7", Key::scan(scan::F7)},        {"kf8", Key::scan(scan::F8)},
    {"kf9", Key::scan(scan::F9)},        {"kf10", Key::scan(scan::F10)},
    {"kf11", Key::scan(scan::F11)},      {"kf12", Key::scan(scan::F12)},
    {"kcuu1", Key::scan(scan::Up)},      {"kcud1", Key::scan(scan::Down)},
    {"kcub1", Key::scan(scan::Left)},    {"kcuf1", Key::scan(scan::Right)},
    {"khome", Key::scan(scan::Home)},    {"kend", Key::scan(scan::End)},
    {"kpp", Key::scan(scan::PgUp)},      {"knp", Key::scan(scan::PgDn)},
    {"kich1", Key::scan(scan::Ins)},     {"kdch1", Key::scan(scan::Del)},
    {"kent", Key::character(kEnter)},    {"kbs", Key::character(kBackspace)},
    {"kcbt", Key::scan(scan::ShiftTab)},
};

} // namespace

std::span<const KeyCapability> keyCapabilities() {
  return kCapabilities;
}

KeyDecoder::KeyDecoder(std::vector<KeySequence> described, InputEncoding encoding)
    : encoding_(encoding) {
  for (KeySequence &s : described)
    if (s.bytes.size() >= 2 && s.bytes[0] == kEscByte)
      described_.push_back(std::move(s));
  // In the order of their bytes, so a key's sequence is looked up rather
  // than compared with every string the terminal describes; of equal ones
  // the first described stays first.
  std::stable_sort(described_.begin(), described_.end(),
                   [](const KeySequence &a, const KeySequence &b) { return a.bytes < b.bytes; });
  for (const KeySequence &s : described_)
    longestDescribed_ = std::max(longestDescribed_, s.bytes.size());
}

// The first described sequence not less than `bytes`.
std::vector<KeySequence>::const_iterator KeyDecoder::firstNotBefore(std::string_view bytes) const {
  return std::lower_bound(
      described_.begin(), described_.end(), bytes,
      [](const KeySequence &s, std::string_view b) { return std::string_view(s.bytes) < b; });
}

void KeyDecoder::feed(std::string_view bytes) {
  afterReturn_ = false;
  for (char c : bytes) {
    if (skipping_) {
      // The tail of an overlong sequence: dropped up to its final byte.
      if (isParameterByte(c) || isIntermediateByte(c))
        continue;
      skipping_ = false;
      if (isFinalByte(c))
        continue;
    }
    pending_.push_back(c);
    if (pending_.size() > kLongestSequence && pending_[0] == kEscByte) {
      decodeAll(false);
    }
  }
  decodeAll(false);
}

void KeyDecoder::expire() {
  decodeAll(true);
}

int KeyDecoder::waitMs() const {
  if (pending_.empty())
    return 0;
  return pending_ == "\x1b" ? kEscapeDelayMs : kSequenceDelayMs;
}

std::optional<Key> KeyDecoder::next() {
  if (keys_.empty())
    return std::nullopt;
  const Key k = keys_.front();
  keys_.pop_front();
  return k;
}

void KeyDecoder::emit(std::optional<Key> key) {
  if (key)
    keys_.push_back(*key);
}

void KeyDecoder::decodeAll(bool final) {
  std::size_t at = 0;
  while (at < pending_.size()) {
    const std::string_view in = std::string_view(pending_).substr(at);
    std::size_t used = 0;
    if (in[0] == kEscByte) {
      std::optional<Key> key;
      if (decodeEscape(in, final, true, used, key) == Outcome::NeedMore)
        break;
      emit(key);
      afterReturn_ = false;
    } else if (static_cast<unsigned char>(in[0]) < 0x80) {
      used = 1;
      decodeControlOrAscii(static_cast<unsigned char>(in[0]));
    } else {
      std::optional<char32_t> ch;
      if (decodeHighByte(in, final, used, ch) == Outcome::NeedMore)
        break;
      if (ch)
        emit(characterKey(*ch));
      else
        emit(altOf(static_cast<unsigned char>(in[0]) & 0x7F));
      afterReturn_ = false;
    }
    at += used;
  }
  pending_.erase(0, at);
}

void KeyDecoder::decodeControlOrAscii(unsigned char b) {
  // A terminal that ends a line with CR LF or CR NUL sends one Enter.
  const bool follows = afterReturn_;
  afterReturn_ = b == '\r';
  switch (b) {
  case '\r':
    emit(Key::character(kEnter));
    return;
  case '\n':
    if (!follows)
      emit(Key::character(kEnter));
    return;
  case '\0':
    // Ctrl+Space and Ctrl+@ send NUL; the PC calls that key scan code 3.
    if (!follows)
      emit(Key::scan(scan::CtrlAt));
    return;
  case '\x7f':
  case '\b':
    emit(Key::character(kBackspace));
    return;
  default:
    emit(Key::character(b));
    return;
  }
}

KeyDecoder::Outcome KeyDecoder::decodeHighByte(std::string_view in, bool final, std::size_t &used,
                                               std::optional<char32_t> &ch) const {
  used = 1;
  ch.reset();
  if (encoding_ != InputEncoding::Utf8)
    return Outcome::Done;
  const Utf8Char c = decodeUtf8(in);
  if (c.kind == Utf8Char::Kind::CutShort)
    return final ? Outcome::Done : Outcome::NeedMore;
  if (c.kind == Utf8Char::Kind::Character) {
    used = c.length;
    ch = c.ch;
  }
  return Outcome::Done;
}

// The terminal's own string that `in` begins with, the longest; none where
// it begins none.
const KeySequence *KeyDecoder::longestDescribedAt(std::string_view in) const {
  for (std::size_t length = std::min(in.size(), longestDescribed_); length >= 2; --length) {
    const std::string_view start = in.substr(0, length);
    if (const auto it = firstNotBefore(start); it != described_.end() && it->bytes == start)
      return &*it;
  }
  return nullptr;
}

// Whether a string of the terminal's that is longer than `in` begins with
// it: it sorts right after `in` and the strings equal to it.
bool KeyDecoder::beginsLongerDescribed(std::string_view in) const {
  if (in.size() >= longestDescribed_)
    return false;
  auto it = firstNotBefore(in);
  while (it != described_.end() && it->bytes == in)
    ++it;
  return it != described_.end() && it->bytes.size() > in.size() &&
         it->bytes.compare(0, in.size(), in) == 0;
}

KeyDecoder::Outcome KeyDecoder::decodeEscape(std::string_view in, bool final, bool allowAlt,
                                             std::size_t &used, std::optional<Key> &key) {
  key.reset();
  if (in.size() == 1) {
    if (!final)
      return Outcome::NeedMore;
    used = 1;
    key = Key::character(kEsc);
    return Outcome::Done;
  }
  // The terminal's own strings first, the longest that matches.
  if (!final && beginsLongerDescribed(in))
    return Outcome::NeedMore;
  if (const KeySequence *best = longestDescribedAt(in)) {
    used = best->bytes.size();
    key = best->key;
    return Outcome::Done;
  }
  switch (in[1]) {
  case kEscByte:
    return decodeAltEscape(in, final, allowAlt, used, key);
  case '[':
  case 'O':
    // Alone, ESC [ and ESC O are Alt with [ and O once no more comes.
    if (in.size() == 2)
      return final ? decodeAltCharacter(in, final, used, key) : Outcome::NeedMore;
    return in[1] == '[' ? decodeCsi(in, final, used, key) : decodeSs3(in, final, used, key);
  default:
    return decodeAltCharacter(in, final, used, key);
  }
}

// ESC ESC: Alt with a key that itself begins with Esc. Only one level: a run
// of Esc bytes is taken two at a time.
KeyDecoder::Outcome KeyDecoder::decodeAltEscape(std::string_view in, bool final, bool allowAlt,
                                                std::size_t &used, std::optional<Key> &key) {
  if (!allowAlt || in.size() == 2 || in[2] == kEscByte) {
    if (in.size() == 2 && !final)
      return Outcome::NeedMore;
    used = 2;
    key = altOf('\x1b');
    return Outcome::Done;
  }
  std::size_t innerUsed = 0;
  std::optional<Key> inner;
  if (decodeEscape(in.substr(1), final, false, innerUsed, inner) == Outcome::NeedMore)
    return Outcome::NeedMore;
  used = 1 + innerUsed;
  if (inner)
    key = withAlt(*inner);
  return Outcome::Done;
}

// ESC and a character: Alt with it. Outside ASCII no PC key has it, and the
// character's bytes are dropped with the Esc.
KeyDecoder::Outcome KeyDecoder::decodeAltCharacter(std::string_view in, bool final,
                                                   std::size_t &used, std::optional<Key> &key) {
  const auto second = static_cast<unsigned char>(in[1]);
  if (second >= 0x80) {
    std::optional<char32_t> ch;
    std::size_t charUsed = 0;
    if (decodeHighByte(in.substr(1), final, charUsed, ch) == Outcome::NeedMore)
      return Outcome::NeedMore;
    used = 1 + charUsed;
    return Outcome::Done;
  }
  used = 2;
  key = altOf(second);
  return Outcome::Done;
}

// ESC [ and at least one byte more.
KeyDecoder::Outcome KeyDecoder::decodeCsi(std::string_view in, bool final, std::size_t &used,
                                          std::optional<Key> &key) {
  if (in[2] == '[') {
    // The Linux console's F1..F5: ESC [ [ A..E.
    if (in.size() < 4 && !final)
      return Outcome::NeedMore;
    used = std::min<std::size_t>(4, in.size());
    if (in.size() >= 4 && in[3] >= 'A' && in[3] <= 'E')
      key = Key::scan(static_cast<std::uint8_t>(scan::F1 + (in[3] - 'A')));
    return Outcome::Done;
  }
  if (in[2] == 'M') {
    // A mouse report: three raw bytes follow, which must not become keys.
    if (in.size() < 6 && !final)
      return Outcome::NeedMore;
    used = std::min<std::size_t>(6, in.size());
    return Outcome::Done;
  }
  std::optional<SequenceEnd> end;
  const Outcome outcome = scanSequence(in, final, used, end);
  if (end)
    key = csiKey(end->params, end->last);
  return outcome;
}

// ESC O and at least one byte more.
KeyDecoder::Outcome KeyDecoder::decodeSs3(std::string_view in, bool final, std::size_t &used,
                                          std::optional<Key> &key) {
  std::optional<SequenceEnd> end;
  const Outcome outcome = scanSequence(in, final, used, end);
  if (end)
    key = ss3Key(end->params, end->last);
  return outcome;
}

KeyDecoder::Outcome KeyDecoder::scanSequence(std::string_view in, bool final, std::size_t &used,
                                             std::optional<SequenceEnd> &end) {
  end.reset();
  std::size_t i = 2;
  while (i < in.size() && isParameterByte(in[i]))
    ++i;
  const std::size_t paramsEnd = i;
  while (i < in.size() && isIntermediateByte(in[i]))
    ++i;
  if (i == in.size()) {
    if (i >= kLongestSequence) {
      // Hostile or broken: drop what came and skip the rest as it arrives.
      used = i;
      skipping_ = true;
      return Outcome::Done;
    }
    if (!final)
      return Outcome::NeedMore;
    used = i; // cut short: dropped whole
    return Outcome::Done;
  }
  if (!isFinalByte(in[i])) {
    // A control byte inside a sequence ends it; the byte counts on its own.
    used = i;
    return Outcome::Done;
  }
  used = i + 1;
  // With intermediates it is no key: none uses them.
  if (paramsEnd == i)
    end = SequenceEnd{in.substr(2, paramsEnd - 2), in[i]};
  return Outcome::Done;
}

} // namespace pelkora
