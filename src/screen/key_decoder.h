#pragma once
// Turns the bytes a terminal sends into the program's keys. It knows nothing
// of where the bytes come from: the caller feeds what it read, tells it when
// the escape delay has passed, and takes the keys out.
//
// Sequences come from two sources. The terminal description's own key strings
// are tried first; then the standard forms of the xterm, VT220, rxvt and Linux
// console families, so a key is recognised even under a terminal type that
// lacks it (xterm's Ctrl+F1 is ESC [ 1 ; 5 P, rxvt's is ESC [ 1 1 ^). An
// escape sequence that is neither is swallowed whole: its bytes never arrive
// as characters. Esc followed at once by another key is that key with Alt,
// reported as an extended key, never as Esc and a character.

#include "screen/keys.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pelkora {

// A key string of the terminal description and the key it stands for.
struct KeySequence {
  std::string bytes;
  Key key;
};

// The terminal description capabilities the decoder takes, by terminfo name.
struct KeyCapability {
  const char *name;
  Key key;
};
std::span<const KeyCapability> keyCapabilities();

// How bytes of 0x80 and above are read: as UTF-8 characters, or (in a locale
// of one byte per character) as keys pressed with Alt.
enum class InputEncoding { Utf8, EightBit };

// How long to wait after a lone Esc for the rest of an Alt key or escape
// sequence; short enough that Esc feels immediate.
inline constexpr int kEscapeDelayMs = 30;
// How long to wait for the rest of a sequence that has begun (ESC [ 1 ;): long,
// since giving up early would let its remaining bytes through as characters.
inline constexpr int kSequenceDelayMs = 150;

class KeyDecoder {
public:
  // Key strings that do not begin with Esc are left out: single control bytes
  // keep their fixed meaning (a description that calls ^H "left" would
  // otherwise take Backspace away).
  KeyDecoder(std::vector<KeySequence> described, InputEncoding encoding);

  // Decodes what can be decoded; an unfinished sequence waits for more bytes.
  void feed(std::string_view bytes);
  // No more bytes came within the delay: what is waiting is complete as it
  // stands (a lone Esc is Esc, ESC [ alone is Alt+[ ).
  void expire();
  // How long the caller should wait for more bytes before expire(), in
  // milliseconds; 0 when nothing is waiting.
  int waitMs() const;
  std::optional<Key> next();

private:
  enum class Outcome { Done, NeedMore };
  void feedEach(std::string_view bytes);
  void decodeAll(bool final);
  void decodeControlOrAscii(unsigned char b);
  Outcome decodeEscape(std::string_view in, bool final, bool allowAlt, std::size_t &used,
                       std::optional<Key> &key);
  // A UTF-8 character in a UTF-8 locale; ch stays empty for a byte that
  // begins none (taken as Alt with the byte's low seven bits).
  Outcome decodeHighByte(std::string_view in, bool final, std::size_t &used,
                         std::optional<char32_t> &ch) const;
  void emit(std::optional<Key> key);

  std::vector<KeySequence>::const_iterator firstNotBefore(std::string_view bytes) const;

  // The cursor keys and the like, found without a search: the key of each
  // three-byte ESC [ x and ESC O x (x from 0x40 to 0x7F) that the terminal
  // describes and that begins no longer string it describes, so that it is
  // the longest match in any input it begins, as the search would find.
  const Key *threeByteKey(std::string_view in) const;
  std::array<Key, 128> threeByte_{};
  std::array<bool, 128> threeByteKnown_{};
  std::vector<KeySequence> described_; // sorted by their bytes
  std::size_t longestDescribed_ = 0;
  InputEncoding encoding_;
  std::string pending_;
  // Decoded and not yet taken: keys_ from keysTaken_ on. Emptied whole once
  // all are taken, so its room is kept for the next read.
  std::vector<Key> keys_;
  std::size_t keysTaken_ = 0;
  // The last byte of this read was CR: an LF or NUL right after it is part of
  // the same Enter.
  bool afterReturn_ = false;
  // Inside an overlong sequence whose bytes are dropped as they arrive.
  bool skipping_ = false;
};

} // namespace pelkora
