#pragma once
// The block-graphics title picture drawn once at start.

#include "screen/console.h"

namespace pelkora {

// Draws the title in fixed colours, whatever the colour settings; leaves
// black on white set. Nothing is printed with a line end on row 25, so the
// screen never scrolls.
void showTitleScreen(Console &console);

} // namespace pelkora
