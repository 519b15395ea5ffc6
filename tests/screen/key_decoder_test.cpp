/*
 * Feeds a key decoder the bytes that terminals send and compares the keys that come out with the
 * expected PC character and scan codes. Terminal descriptions held as small maps become the
 * decoder's list of sequences, and one table of byte strings is run twice, fed whole and then byte
 * by byte. The usual order is feed, then expire where held bytes must be settled, then drain, with
 * waitMs telling how long the decoder still wants to wait. Further tests take up the delays, line
 * ends split between reads, overlong and random input, and descriptions that compete for the same
 * bytes. Nothing sleeps: expire stands for the time having run out.
 */
#include "screen/key_decoder.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace pelkora {
namespace {

// Key strings of terminal descriptions, as their terminfo entries give them.
using Description = std::map<std::string, std::string>;

// The cursor keys are listed in their application mode form only, ESC O A for Up. The table also
// sends ESC [ A under this description and expects Up, so that form has to be known to the decoder
// without being described.
const Description kXterm = {
    {"kf1", "\033OP"},    {"kf2", "\033OQ"},    {"kf3", "\033OR"},    {"kf4", "\033OS"},
    {"kf5", "\033[15~"},  {"kf6", "\033[17~"},  {"kf7", "\033[18~"},  {"kf8", "\033[19~"},
    {"kf9", "\033[20~"},  {"kf10", "\033[21~"}, {"kf11", "\033[23~"}, {"kf12", "\033[24~"},
    {"kcuu1", "\033OA"},  {"kcud1", "\033OB"},  {"kcub1", "\033OD"},  {"kcuf1", "\033OC"},
    {"khome", "\033OH"},  {"kend", "\033OF"},   {"kpp", "\033[5~"},   {"knp", "\033[6~"},
    {"kich1", "\033[2~"}, {"kdch1", "\033[3~"}, {"kent", "\033OM"},   {"kbs", "\x7f"},
};
// F1 to F4 are numbered here, ESC [ 11 ~ to ESC [ 14 ~, and Home and End are 7 and 8 where the
// Linux console has 1 and 4. The forms with Ctrl or Shift, which end in ^ or $, are not described,
// yet the table expects them to decode.
const Description kRxvt = {
    {"kf1", "\033[11~"}, {"kf2", "\033[12~"},  {"kf3", "\033[13~"},  {"kf4", "\033[14~"},
    {"kf5", "\033[15~"}, {"kf10", "\033[21~"}, {"kcuu1", "\033[A"},  {"kcud1", "\033[B"},
    {"kcub1", "\033[D"}, {"kcuf1", "\033[C"},  {"khome", "\033[7~"}, {"kend", "\033[8~"},
    {"kpp", "\033[5~"},  {"knp", "\033[6~"},   {"kich1", "\033[2~"}, {"kdch1", "\033[3~"},
    {"kent", "\033OM"},  {"kbs", "\x7f"},
};
// F1 to F5 have a second bracket after ESC [. By the general rule for control sequences that
// bracket would already be the final byte, and the letter after it would be left over as a typed
// character, so these strings need handling of their own.
const Description kLinux = {
    {"kf1", "\033[[A"},  {"kf2", "\033[[B"},   {"kf3", "\033[[C"},   {"kf4", "\033[[D"},
    {"kf5", "\033[[E"},  {"kf6", "\033[17~"},  {"kf10", "\033[21~"}, {"kcuu1", "\033[A"},
    {"kcud1", "\033[B"}, {"kcub1", "\033[D"},  {"kcuf1", "\033[C"},  {"khome", "\033[1~"},
    {"kend", "\033[4~"}, {"kich1", "\033[2~"}, {"kdch1", "\033[3~"}, {"kbs", "\x7f"},
};
// tmux's own type and screen describe the same keys.
const Description kScreen = {
    {"kf1", "\033OP"},    {"kf4", "\033OS"},   {"kf5", "\033[15~"}, {"kf10", "\033[21~"},
    {"kcuu1", "\033OA"},  {"kcud1", "\033OB"}, {"kcub1", "\033OD"}, {"kcuf1", "\033OC"},
    {"khome", "\033[1~"}, {"kend", "\033[4~"}, {"kbs", "\x7f"},
};
// ansi describes no function keys, calls ^H backspace and ESC [ L insert.
const Description kAnsi = {
    {"kbs", "\b"},       {"kcuu1", "\033[A"}, {"kcud1", "\033[B"}, {"kcub1", "\033[D"},
    {"kcuf1", "\033[C"}, {"khome", "\033[H"}, {"kich1", "\033[L"},
};
// With no strings described, whatever a row using this decodes to comes from the forms the decoder
// knows by itself, such as ESC [ 24 ~ for F12.
const Description kNone = {};

// Pairs each capability the decoder asks for with the string the description gives it. The order
// is that of keyCapabilities(), not the map's alphabetical one, which matters because the first of
// two equal strings wins. Capabilities missing from the description are left out, so kNone gives
// an empty list.
std::vector<KeySequence> sequences(const Description &d) {
  std::vector<KeySequence> out;
  for (const KeyCapability &cap : keyCapabilities()) {
    auto it = d.find(cap.name);
    if (it != d.end())
      out.push_back({it->second, cap.key});
  }
  return out;
}

// Characters and scan codes share the same numbers, so expectations must say which is meant:
// ch(28) is Ctrl+backslash, while sc(28) is Alt+Enter.
Key ch(std::uint8_t c) {
  return Key::character(c);
}
Key sc(std::uint8_t s) {
  return Key::scan(s);
}

// Turns keys into text so that a failed comparison prints something readable. Codes appear as
// decimal numbers, so control characters show too: {sc(94), sc(95)} becomes "scan 94; scan 95; ",
// and no keys give an empty string.
std::string show(const std::vector<Key> &keys) {
  std::string out;
  for (Key k : keys)
    out += (k.extended ? "scan " : "char ") + std::to_string(k.code) + "; ";
  return out;
}

// Takes keys until next() has none to give. That does not mean the decoder is empty: it may be
// holding the start of a sequence, which only more bytes or expire() will settle.
std::vector<Key> drain(KeyDecoder &d) {
  std::vector<Key> keys;
  while (auto k = d.next())
    keys.push_back(*k);
  return keys;
}

struct Case {
  const char *what;
  const Description *terminal;
  // A std::string rather than a C string, because some rows contain a NUL byte and build the value
  // with an explicit length.
  std::string bytes;
  // An empty list means that the bytes must be swallowed without giving a key.
  std::vector<Key> keys;
  InputEncoding encoding = InputEncoding::Utf8;
  // The bytes mean this only when they come in one read.
  bool oneRead = false;
};

// In modified sequences the parameter is 1 plus Shift 1, Alt 2 and Ctrl 4, so 5 is Ctrl, 6 is
// Ctrl+Shift and 3 is Alt. A lone high byte is read as Alt with the low seven bits: 0xB1 less 0x80
// is 0x31, the digit 1, hence scan 120. After ESC [ M an X10 mouse report has three more bytes, so
// in "\033[M !!5" only the 5 is typed. Literals such as "\xc2\x9b" "5" are split because a hex
// escape would otherwise take in the digit that follows.
const Case kCases[] = {
    // Function keys in the forms of each terminal family.
    {"xterm F1", &kXterm, "\033OP", {sc(scan::F1)}},
    {"xterm F5", &kXterm, "\033[15~", {sc(scan::F5)}},
    {"xterm F10", &kXterm, "\033[21~", {sc(scan::F10)}},
    {"rxvt F1", &kRxvt, "\033[11~", {sc(scan::F1)}},
    {"rxvt F4", &kRxvt, "\033[14~", {sc(scan::F4)}},
    {"linux F1", &kLinux, "\033[[A", {sc(scan::F1)}},
    {"linux F5", &kLinux, "\033[[E", {sc(scan::F5)}},
    {"linux F6", &kLinux, "\033[17~", {sc(scan::F6)}},
    {"screen F4", &kScreen, "\033OS", {sc(scan::F4)}},
    {"F1 of rxvt under ansi", &kAnsi, "\033[11~", {sc(scan::F1)}},
    {"F1 of linux under xterm", &kXterm, "\033[[A", {sc(scan::F1)}},
    {"F11", &kXterm, "\033[23~", {sc(133)}},
    {"F12", &kNone, "\033[24~", {sc(134)}},

    // Ctrl+F1..F4: xterm's, older xterm's and rxvt's forms, whatever the type.
    {"xterm Ctrl+F1", &kXterm, "\033[1;5P", {sc(scan::CtrlF1)}},
    {"xterm Ctrl+F2", &kXterm, "\033[1;5Q", {sc(scan::CtrlF2)}},
    {"xterm Ctrl+F3", &kXterm, "\033[1;5R", {sc(scan::CtrlF3)}},
    {"xterm Ctrl+F4", &kXterm, "\033[1;5S", {sc(scan::CtrlF4)}},
    {"xterm Ctrl+F1 under screen", &kScreen, "\033[1;5P", {sc(scan::CtrlF1)}},
    {"xterm Ctrl+F4 under ansi", &kAnsi, "\033[1;5S", {sc(scan::CtrlF4)}},
    {"rxvt Ctrl+F1", &kRxvt, "\033[11^", {sc(scan::CtrlF1)}},
    {"rxvt Ctrl+F4", &kRxvt, "\033[14^", {sc(scan::CtrlF4)}},
    {"rxvt Ctrl+F2 under xterm", &kXterm, "\033[12^", {sc(scan::CtrlF2)}},
    {"rxvt Ctrl+F3 under linux", &kLinux, "\033[13^", {sc(scan::CtrlF3)}},
    {"old xterm Ctrl+F1", &kNone, "\033O5P", {sc(scan::CtrlF1)}},
    {"VT220 Ctrl+F1", &kNone, "\033[11;5~", {sc(scan::CtrlF1)}},
    {"Ctrl+Shift+F1 counts as Ctrl", &kXterm, "\033[1;6P", {sc(scan::CtrlF1)}},

    // Other modified function keys have their PC codes, which the loop ignores.
    {"Ctrl+F5", &kXterm, "\033[15;5~", {sc(98)}},
    {"Shift+F1", &kXterm, "\033[1;2P", {sc(84)}},
    {"rxvt Shift+F1", &kRxvt, "\033[11$", {sc(84)}},
    {"Alt+F1", &kXterm, "\033[1;3P", {sc(104)}},
    {"rxvt Alt+F1", &kRxvt, "\033\033[11~", {sc(104)}},

    // Cursor and paging keys, in both cursor modes.
    {"Up, application mode", &kXterm, "\033OA", {sc(scan::Up)}},
    {"Up, normal mode", &kXterm, "\033[A", {sc(scan::Up)}},
    {"Down", &kRxvt, "\033[B", {sc(scan::Down)}},
    {"Left", &kScreen, "\033OD", {sc(scan::Left)}},
    {"Right", &kLinux, "\033[C", {sc(scan::Right)}},
    {"PgUp", &kXterm, "\033[5~", {sc(scan::PgUp)}},
    {"PgDn", &kNone, "\033[6~", {sc(scan::PgDn)}},
    {"xterm Home", &kXterm, "\033OH", {sc(scan::Home)}},
    {"xterm End", &kXterm, "\033OF", {sc(scan::End)}},
    {"Home, normal mode", &kXterm, "\033[H", {sc(scan::Home)}},
    {"rxvt Home", &kRxvt, "\033[7~", {sc(scan::Home)}},
    {"rxvt End", &kRxvt, "\033[8~", {sc(scan::End)}},
    {"linux Home", &kLinux, "\033[1~", {sc(scan::Home)}},
    {"linux End", &kLinux, "\033[4~", {sc(scan::End)}},
    {"Ins", &kXterm, "\033[2~", {sc(scan::Ins)}},
    {"Del", &kXterm, "\033[3~", {sc(scan::Del)}},
    {"ansi Ins", &kAnsi, "\033[L", {sc(scan::Ins)}},
    {"Shift+Up is Up", &kXterm, "\033[1;2A", {sc(scan::Up)}},
    {"rxvt Shift+Up is Up", &kRxvt, "\033[a", {sc(scan::Up)}},
    {"Ctrl+Up", &kXterm, "\033[1;5A", {sc(141)}},
    {"rxvt Ctrl+Up", &kRxvt, "\033Oa", {sc(141)}},
    {"Alt+Up", &kRxvt, "\033\033[A", {sc(152)}},

    // Enter and Backspace whatever the terminal sends.
    {"Enter as CR", &kXterm, "\r", {ch(kEnter)}},
    {"Enter as LF", &kXterm, "\n", {ch(kEnter)}},
    {"Enter as CR LF", &kXterm, "\r\n", {ch(kEnter)}, InputEncoding::Utf8, true},
    {"Enter as CR NUL", &kXterm, std::string("\r\0", 2), {ch(kEnter)}, InputEncoding::Utf8, true},
    {"two Enters", &kXterm, "\r\r", {ch(kEnter), ch(kEnter)}},
    {"keypad Enter", &kXterm, "\033OM", {ch(kEnter)}},
    {"keypad Enter under ansi", &kAnsi, "\033OM", {ch(kEnter)}},
    {"Backspace as DEL", &kXterm, "\x7f", {ch(kBackspace)}},
    {"Backspace as ^H", &kAnsi, "\b", {ch(kBackspace)}},
    {"Backspace as ^H under xterm", &kXterm, "\b", {ch(kBackspace)}},

    // Esc alone, and Esc with a key at once is that key with Alt.
    {"Esc alone", &kXterm, "\033", {ch(kEsc)}},
    {"Alt+y", &kXterm, "\033y", {sc(21)}},
    {"Alt+Y", &kXterm, "\033Y", {sc(21)}},
    {"Alt+n", &kRxvt, "\033n", {sc(49)}},
    {"Alt+q", &kNone, "\033q", {sc(16)}},
    {"Alt+1", &kXterm, "\0331", {sc(120)}},
    {"Alt+Enter", &kXterm, "\033\r", {sc(28)}},
    {"Alt+Backspace", &kXterm, "\033\x7f", {sc(14)}},
    {"Alt+Esc", &kXterm, "\033\033", {sc(1)}},
    {"Alt+[ cut short", &kXterm, "\033[", {sc(26)}},
    {"Alt+O cut short", &kXterm, "\033O", {sc(24)}},
    {"Alt+e-acute has no PC key", &kXterm, "\033\xc3\xa9", {}},

    // Bytes with the high bit: UTF-8 where it forms a character, else Alt.
    {"xterm 8-bit Alt+1, one-byte locale", &kXterm, "\xb1", {sc(120)}, InputEncoding::EightBit},
    {"xterm 8-bit Alt+y, one-byte locale", &kXterm, "\xf9", {sc(21)}, InputEncoding::EightBit},
    {"lone high byte in UTF-8", &kXterm, "\xb1", {sc(120)}},
    {"xterm Alt+1 as UTF-8 plus-minus", &kXterm, "\xc2\xb1", {ch(241)}},
    {"e-acute", &kXterm, "\xc3\xa9", {ch(130)}},
    {"full block typed", &kXterm, "\xe2\x96\x88", {ch(219)}},
    {"euro sign has no code",
     &kXterm,
     "\xe2\x82\xac"
     "7",
     {ch('7')}},
    {"cut-short UTF-8 is lone bytes", &kXterm, "\xe2\x82", {sc(48), sc(48)}},
    {"overlong UTF-8 is two lone bytes", &kXterm, "\xc0\xb1", {sc(121), sc(120)}},
    {"UTF-8 C1 CSI is no key",
     &kXterm,
     "\xc2\x9b"
     "5",
     {ch('5')}},

    // Sequences nobody defines are swallowed whole; what follows still counts.
    {"unknown tilde key", &kXterm, "\033[99~5", {ch('5')}},
    {"unknown final", &kXterm, "\033[1;5X7", {ch('7')}},
    {"device attributes reply", &kXterm, "\033[?1;2c", {}},
    {"SGR mouse report", &kXterm, "\033[<0;10;5M", {}},
    {"X10 mouse report", &kXterm, "\033[M !!5", {ch('5')}},
    {"intermediate byte", &kXterm, "\033[1 q8", {ch('8')}},
    {"sequence broken by a control byte", &kXterm, "\033[1;\r", {ch(kEnter)}},
    {"cut-short CSI", &kXterm, "\033[1;5", {}},
    {"keypad begin", &kXterm, "\033[E", {}},
    {"modifyOtherKeys Ctrl+Enter", &kXterm, "\033[27;5;13~", {ch(kEnter)}},
    {"CSI u Alt+y", &kXterm, "\033[121;3u", {sc(21)}},

    // Control characters are characters: nothing ends or suspends the program.
    {"Ctrl+C", &kXterm, "\x03", {ch(3)}},
    {"Ctrl+Z", &kXterm, "\x1a", {ch(26)}},
    {"Ctrl+S and Ctrl+Q", &kXterm, "\x13\x11", {ch(19), ch(17)}},
    {"Ctrl+backslash", &kXterm, "\x1c", {ch(28)}},
    {"Tab", &kXterm, "\t", {ch(9)}},
    {"Ctrl+Space", &kXterm, std::string(1, '\0'), {sc(3)}},

    // The keypad in application mode types its characters.
    {"keypad 1", &kXterm, "\033Oq", {ch('1')}},
    {"keypad 0 and point", &kRxvt, "\033Op\033On", {ch('0'), ch('.')}},

    // Several keys in one read.
    {"digits then F9", &kXterm, "12\033[20~", {ch('1'), ch('2'), sc(scan::F9)}},
    {"Ctrl+F1 bytes never reach entry", &kRxvt, "\033[11^\033[12^", {sc(94), sc(95)}},
};

// Each row gets a new decoder, so nothing held from one row can reach the next. expire() comes
// before drain() because rows such as a lone Esc or a cut-short sequence give their result only
// once the wait is over.
TEST(KeyDecoderTest, DecodesEachTerminalsBytes) {
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    KeyDecoder d(sequences(*c.terminal), c.encoding);
    d.feed(c.bytes);
    d.expire();
    EXPECT_EQ(show(drain(d)), show(c.keys));
  }
}

// Reads may split a sequence anywhere, so the keys must not depend on the pieces. expire() is
// called only after the last byte; calling it between bytes would turn "\033y" into Esc and y
// instead of Alt+y.
TEST(KeyDecoderTest, SameKeysWhenBytesArriveOneByOne) {
  for (const Case &c : kCases) {
    if (c.oneRead)
      continue;
    SCOPED_TRACE(c.what);
    KeyDecoder d(sequences(*c.terminal), c.encoding);
    // The length of 1 is given explicitly so that a NUL byte is fed like any other. The view
    // points at the loop variable, so the decoder has to take the byte itself before feed()
    // returns.
    for (char b : c.bytes)
      d.feed(std::string_view(&b, 1));
    d.expire();
    EXPECT_EQ(show(drain(d)), show(c.keys));
  }
}

// There is no expire() here: F1 must come out as soon as its last byte is in, since no longer
// described string begins with ESC O P. The 7 that follows shows that nothing of the sequence was
// left behind.
TEST(KeyDecoderTest, CompleteKeysNeedNoWait) {
  KeyDecoder d(sequences(kXterm), InputEncoding::Utf8);
  d.feed("\033OP");
  EXPECT_EQ(show(drain(d)), show({sc(scan::F1)}));
  EXPECT_EQ(d.waitMs(), 0);
  d.feed("7");
  EXPECT_EQ(show(drain(d)), show({ch('7')}));
}

TEST(KeyDecoderTest, LoneEscWaitsOnlyTheEscapeDelay) {
  KeyDecoder d(sequences(kXterm), InputEncoding::Utf8);
  d.feed("\033");
  // No key yet, because the Esc may still turn out to be the first byte of a sequence or of an Alt
  // key.
  EXPECT_FALSE(d.next());
  EXPECT_EQ(d.waitMs(), kEscapeDelayMs);
  d.expire();
  EXPECT_EQ(show(drain(d)), show({ch(kEsc)}));
  EXPECT_EQ(d.waitMs(), 0);
  // Esc, a pause, then y: the quit question's answer, not Alt+Y.
  d.feed("y");
  EXPECT_EQ(show(drain(d)), show({ch('y')}));
}

// Once bytes have followed the Esc, a sequence is clearly on its way, and giving up early would
// lose the key. The second feed must continue the held bytes, making ESC [ 1 ; 5 P, which is
// Ctrl+F1.
TEST(KeyDecoderTest, BegunSequenceWaitsLonger) {
  KeyDecoder d(sequences(kXterm), InputEncoding::Utf8);
  d.feed("\033[1;");
  EXPECT_FALSE(d.next());
  EXPECT_EQ(d.waitMs(), kSequenceDelayMs);
  EXPECT_GT(kSequenceDelayMs, kEscapeDelayMs);
  d.feed("5P");
  EXPECT_EQ(show(drain(d)), show({sc(scan::CtrlF1)}));
}

// The end of a read separates the two bytes, not the taking of keys: nothing is drained between
// the feeds, and still the line feed counts as its own Enter. In one read the same bytes are a
// single Enter, as the table's CR LF row has it.
TEST(KeyDecoderTest, EnterThenLaterLineFeedIsTwoEnters) {
  KeyDecoder d(sequences(kXterm), InputEncoding::Utf8);
  d.feed("\r");
  d.feed("\n");
  EXPECT_EQ(show(drain(d)), show({ch(kEnter), ch(kEnter)}));
}

// After 20,000 parameter bytes the decoder must still know that it is inside a sequence and look
// for the final byte. If it simply gave up, the remaining digits and semicolons would come out as
// typed keys; only the 7 after the ~ may.
TEST(KeyDecoderTest, OverlongSequenceIsDroppedWithoutKeepingIt) {
  KeyDecoder d(sequences(kXterm), InputEncoding::Utf8);
  d.feed("\033[");
  for (int i = 0; i < 10000; ++i)
    d.feed("1;");
  d.feed("~7");
  d.expire();
  EXPECT_EQ(show(drain(d)), show({ch('7')}));
}

// One decoder lives through all the rounds, so a sequence can begin in one piece and end, or be
// cut off, in a later one. The NUL is appended to the alphabet as a char because inside the
// literal it would end the string.
TEST(KeyDecoderTest, HostileBytesEndInAnEmptyDecoder) {
  // Random bytes, heavy in Esc and sequence bytes, in random pieces.
  const std::string alphabet = std::string("\033\033\033[[O;;0123456789~^$@ABCDPQRSM\xb1\xc2\xe2") +
                               '\0' + "\r\n\x7f\x80\xff";
  // A fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::uint32_t seed = 12345;
  auto random = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    // Modulo a power of two, the low bits of such a generator repeat after very few steps, and the
    // callers use just those through % 8 and % 4. Dropping the lowest eight bits avoids that.
    return seed >> 8;
  };
  KeyDecoder d(sequences(kXterm), InputEncoding::Utf8);
  std::size_t keys = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string chunk;
    // The length runs from 0 to 7, so empty feeds are tried as well.
    for (std::uint32_t n = random() % 8; n > 0; --n)
      chunk.push_back(alphabet[random() % alphabet.size()]);
    d.feed(chunk);
    // Expiring in about a quarter of the rounds mixes sequences completed by a later piece with
    // ones abandoned halfway.
    if (random() % 4 == 0)
      d.expire();
    keys += drain(d).size();
  }
  d.expire();
  keys += drain(d).size();
  // After the last expiry and drain, a wait other than 0 would mean that some bytes were still
  // held. The key count guards against a decoder that passes by swallowing everything.
  EXPECT_EQ(d.waitMs(), 0);
  EXPECT_GT(keys, 0u);
}

TEST(KeyDecoderTest, ShortStringsStayTheLongestMatchAndTheFirstDescribed) {
  // A short string of the terminal's, as a cursor key's three bytes, gives
  // way to a longer one that begins with it, and of two equal strings the
  // first described wins.
  KeyDecoder d({{"\033[A", Key::scan(scan::Up)},
                {"\033[AB", Key::scan(scan::F1)},
                {"\033OB", Key::scan(scan::PgDn)},
                {"\033OB", Key::scan(scan::F2)}},
               InputEncoding::Utf8);
  // Taking the shorter match would give Up followed by a typed B instead of F1. ESC O B is
  // described twice, and PgDn stands first.
  d.feed("\033[AB\033OB");
  EXPECT_EQ(show(drain(d)), show({sc(scan::F1), sc(scan::PgDn)}));
  // Here the three bytes are a whole key and also the start of a longer one, so the decoder holds
  // them for the sequence delay and settles for Up only on expire().
  d.feed("\033[A");
  EXPECT_FALSE(d.next());
  EXPECT_EQ(d.waitMs(), kSequenceDelayMs);
  d.expire();
  EXPECT_EQ(show(drain(d)), show({sc(scan::Up)}));
}

TEST(KeyDecoderTest, DescriptionWithoutEscapeKeepsControlBytes) {
  // A description calling ^H the left arrow must not take Backspace away.
  KeyDecoder d({{"\b", Key::scan(scan::Left)}}, InputEncoding::Utf8);
  // Backspace must also come out at once, without expire(): the described string neither replaces
  // the control byte nor makes it wait.
  d.feed("\b");
  EXPECT_EQ(show(drain(d)), show({ch(kBackspace)}));
}

} // namespace
} // namespace pelkora
