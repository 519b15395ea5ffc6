#pragma once
// The program's keys by name, for scripted runs on the memory backend (tests,
// the pictures of the README, the benchmarks) and for tools that show or send
// keys: characters as typed, named keys in braces.

#include "screen/keys.h"

#include <string_view>
#include <vector>

namespace pelkora {

// One key with its names: in a key script ("CF1"), as the help and the menu
// write it ("Ctrl+F1"), and as tmux's send-keys calls it ("C-F1").
struct NamedKey {
  Key key;
  std::string_view script;
  std::string_view display;
  std::string_view tmux;
};

// The entry of a key, or nullptr for one without a name (a digit, a letter).
const NamedKey *findNamedKey(Key key);

// {Up} {Down} {Left} {Right} {PgUp} {PgDn} {Home} {End} {Ins} {Del} {Esc}
// {Enter} {BS} {Tab} {F1}..{F10} {CF1}..{CF4} (Ctrl+F1..F4), {Scan:N} for
// any scan code; every other character is typed as it is. Throws
// std::invalid_argument on an unknown name or an unclosed brace.
std::vector<Key> parseKeyScript(std::string_view script);

} // namespace pelkora
