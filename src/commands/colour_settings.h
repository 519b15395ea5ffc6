#pragma once
// The colour panel, the two schemes and the four Ctrl+F steps.

#include "core/context.h"
#include "core/panel.h"

#include <cstdint>

namespace pelkora {

// F8: the panel over rows 10 to 22, the cursor on no field. While it is
// open the Ctrl+F keys change the colours over it; the next function key
// closes it through adjustColour (F1 and F2 choosing a scheme), and Esc
// closes it keeping the colours.
extern const Panel kColourSettingsPanel;

// Ctrl+F1 to Ctrl+F4 from the main loop; any function key while the colour
// panel is recorded as open (F1 and F2 choose a scheme). Does nothing while
// the Other panel or the summary is open. Any other key, such as 0 for Esc
// leaving the colour panel, only closes the panel and keeps the colours.
void adjustColour(Context &ctx, std::uint8_t key);
// The nine lines of the panel inside its frame, in the colours in force.
void showColourPanel(Context &ctx);

} // namespace pelkora
