#pragma once
// The four colour settings that drive every screen of the main program.

#include <cstdint>

namespace pelkora {

// PC text-mode colour numbers: 0..7 for backgrounds, 0..15 for text.
struct ColourSettings {
  std::int32_t background = 7;
  std::int32_t foreground = 0;
  std::int32_t cursor = 3;
  std::int32_t border = 11;
  friend bool operator==(const ColourSettings &, const ColourSettings &) = default;
};

} // namespace pelkora
