#pragma once
// Keys written as text, for scripted runs on the memory backend (tests, the
// pictures of the README): characters as typed, named keys in braces.

#include "screen/keys.h"

#include <string_view>
#include <vector>

namespace pelkora {

// {Up} {Down} {Left} {Right} {PgUp} {PgDn} {Home} {End} {Ins} {Del} {Esc}
// {Enter} {BS} {F1}..{F10} {CF1}..{CF4} (Ctrl+F1..F4), {Scan:N} for any scan
// code; every other character is typed as it is. Throws
// std::invalid_argument on an unknown name or an unclosed brace.
std::vector<Key> parseKeyScript(std::string_view script);

} // namespace pelkora
