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

#include <cstdint>
#include <deque>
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
  // Each decoding step takes bytes from the start of `in` (all there are
  // when `final`): Done with `used` of them taken and the key they make, if
  // any, or NeedMore where the bytes so far may begin a longer key.
  enum class Outcome { Done, NeedMore };
  void decodeAll(bool final);
  void decodeControlOrAscii(unsigned char b);
  // From an Esc on: the terminal's own strings, then the standard forms.
  Outcome decodeEscape(std::string_view in, bool final, bool allowAlt, std::size_t &used,
                       std::optional<Key> &key);
  Outcome decodeAltEscape(std::string_view in, bool final, bool allowAlt, std::size_t &used,
                          std::optional<Key> &key);
  Outcome decodeAltCharacter(std::string_view in, bool final, std::size_t &used,
                             std::optional<Key> &key);
  Outcome decodeCsi(std::string_view in, bool final, std::size_t &used, std::optional<Key> &key);
  Outcome decodeSs3(std::string_view in, bool final, std::size_t &used, std::optional<Key> &key);
  // The parameters and the last byte of a control sequence (ESC [ or ESC O
  // and what follows) that may be a key.
  struct SequenceEnd {
    std::string_view params;
    char last;
  };
  // The bytes of a control sequence from in[2] on: parameters, intermediates
  // and the byte that ends it. `end` is set where it can be a key; one cut
  // short or broken is dropped whole, an over-long one skipped to its end.
  Outcome scanSequence(std::string_view in, bool final, std::size_t &used,
                       std::optional<SequenceEnd> &end);
  // A UTF-8 character in a UTF-8 locale; ch stays empty for a byte that
  // begins none (taken as Alt with the byte's low seven bits).
  Outcome decodeHighByte(std::string_view in, bool final, std::size_t &used,
                         std::optional<char32_t> &ch) const;
  void emit(std::optional<Key> key);

  std::vector<KeySequence>::const_iterator firstNotBefore(std::string_view bytes) const;
  const KeySequence *longestDescribedAt(std::string_view in) const;
  bool beginsLongerDescribed(std::string_view in) const;

  std::vector<KeySequence> described_; // sorted by their bytes
  std::size_t longestDescribed_ = 0;
  InputEncoding encoding_;
  std::string pending_;
  std::deque<Key> keys_; // decoded and not yet taken
  // The last byte of this read was CR: an LF or NUL right after it is part of
  // the same Enter.
  bool afterReturn_ = false;
  // Inside an overlong sequence whose bytes are dropped as they arrive.
  bool skipping_ = false;
};

} // namespace pelkora
