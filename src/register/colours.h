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

// The four settings in the order Pelk.cfg holds them, with the largest
// colour each may take. The cursor colour is the background of the field
// under the cursor, so it takes the eight background colours only: a larger
// one could not be shown and would leave no field highlighted.
struct ColourSlot {
  std::int32_t ColourSettings::*member;
  std::int32_t max;
};
inline constexpr ColourSlot kColourSlots[] = {
    {&ColourSettings::background, 7},
    {&ColourSettings::foreground, 15},
    {&ColourSettings::cursor, 7},
    {&ColourSettings::border, 15},
};

} // namespace pelkora
