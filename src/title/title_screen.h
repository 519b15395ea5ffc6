#pragma once
// The block-graphics title picture drawn once at start.

#include "screen/console.h"

namespace pelkora {

// Draws the title in fixed colours; leaves black on white set.
void showTitleScreen(Console &console);

} // namespace pelkora
