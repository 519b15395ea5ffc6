#pragma once
// F1 to F10: the checkbook and statement sides, and the panels.

#include "core/context.h"

#include <cstdint>

namespace pelkora {

// Where each panel stands: the four values for save, clear, frame and restore.
struct PanelGeometry {
  std::uint8_t key;
  int left, right, top, bottom;
};
inline constexpr PanelGeometry kOtherPanel{65, 21, 71, 5, 15};
inline constexpr PanelGeometry kColourPanel{66, 20, 64, 10, 22};
inline constexpr PanelGeometry kSummaryPanel{67, 19, 67, 3, 23};

// How a function key reached the dispatcher: pressed, or Esc closing an open
// panel (which acts as F1 but never chooses a colour scheme).
enum class KeySource { Pressed, EscOnPanel };

void dispatchFunctionKey(Context &ctx, std::uint8_t key, KeySource source = KeySource::Pressed);
// Closes the panel the recorded key opened, given the key just pressed.
void closeOpenPanel(Context &ctx, std::uint8_t key, KeySource source = KeySource::Pressed);
// A blank number or amount field the cursor stands on when a function key
// is pressed: the inserted entry there is thrown away.
void removeBlankEntry(Context &ctx);

} // namespace pelkora
