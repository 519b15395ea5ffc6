#pragma once
// The program's own key values. Every backend decodes whatever its device
// sends into these once, at the edge; nothing further in sees terminal bytes.

#include <cstdint>

namespace pelkora {

// A key is either an ordinary character (code page 437 code, Esc 27, Enter 13,
// Backspace 8) or an extended key named by its PC scan code.
struct Key {
  bool extended = false;
  std::uint8_t code = 0;

  static constexpr Key character(std::uint8_t c) { return Key{false, c}; }
  static constexpr Key scan(std::uint8_t s) { return Key{true, s}; }
  friend constexpr bool operator==(Key, Key) = default;
};

namespace scan {
inline constexpr std::uint8_t F1 = 59, F2 = 60, F3 = 61, F4 = 62, F5 = 63, F6 = 64, F7 = 65,
                              F8 = 66, F9 = 67, F10 = 68;
inline constexpr std::uint8_t Home = 71, Up = 72, PgUp = 73, Left = 75, Right = 77, End = 79,
                              Down = 80, PgDn = 81, Ins = 82, Del = 83;
inline constexpr std::uint8_t CtrlF1 = 94, CtrlF2 = 95, CtrlF3 = 96, CtrlF4 = 97;
// Keys the program decodes but gives no work, so the main loop drops them;
// F12 opens the statement panel again while a statement is loaded.
inline constexpr std::uint8_t F11 = 133, F12 = 134, ShiftTab = 15;
// Ctrl+Space or Ctrl+@, which send the NUL character.
inline constexpr std::uint8_t CtrlAt = 3;
} // namespace scan

inline constexpr std::uint8_t kEsc = 27, kEnter = 13, kBackspace = 8;

// The answers Y and N are taken in either case.
constexpr std::uint8_t upperCase(std::uint8_t c) {
  return c >= 'a' && c <= 'z' ? static_cast<std::uint8_t>(c - 'a' + 'A') : c;
}

} // namespace pelkora
