#pragma once
// The colour panel, the two schemes and the four Ctrl+F steps.

#include "shell/context.h"

#include <cstdint>

namespace pelkora {

// Ctrl+F1 to Ctrl+F4 from the main loop; any function key while the colour
// panel is recorded as open (F1 and F2 choose a scheme). Does nothing while
// the Other panel or the summary is open. viaEsc tells that the panel is
// being left with Esc, which the quit confirmation hands on as F1: the panel
// is closed and the colours stay as they are, so only the F1 key itself
// chooses the Monochrome scheme.
void adjustColour(Context &ctx, std::uint8_t key, bool viaEsc = false);
// The nine lines of the panel inside its frame, in the colours in force.
void showColourPanel(Context &ctx);

} // namespace pelkora
