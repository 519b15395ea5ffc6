#pragma once
// F1 to F10: the checkbook and statement sides, and the panels.

#include "shell/context.h"

#include <cstdint>

namespace pelkora {

// Where each panel stands: the four values for save, clear, frame and restore.
struct PanelGeometry {
  std::uint8_t key;
  int left, right, top, bottom;
};
inline constexpr PanelGeometry kPanels[] = {
    {65, 21, 71, 5, 15}, // F7, other charges
    {66, 20, 64, 10, 22}, // F8, colours
    {67, 19, 67, 3, 23}, // F9, summary
};

void dispatchFunctionKey(Context &ctx, std::uint8_t key);
// Closes the panel the recorded key opened, given the key just pressed.
void closeOpenPanel(Context &ctx, std::uint8_t key);

} // namespace pelkora
