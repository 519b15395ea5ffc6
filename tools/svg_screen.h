#pragma once
// The 80x25 screen model as an SVG picture: every cell's glyph in its colours
// of the standard PC palette, so a README can show exactly what the program
// draws.

#include "screen/screen_model.h"

#include <string>
#include <string_view>

namespace pelkora::tools {

// Size of one cell in the picture, in SVG user units (pixels).
inline constexpr int kCellWidth = 10;
inline constexpr int kCellHeight = 20;

// "#RRGGBB" of a PC text-mode colour number 0..15.
std::string_view paletteColour(int colour);

// The whole picture. The same model always gives the same bytes: one
// background rectangle per run of cells with the same background, the half
// and full blocks as rectangles (fonts rarely make them meet), one <text> per
// run of same-coloured characters, spaced to fill exactly its cells. Blinking
// cells are drawn in their steady colours. `title` becomes the picture's
// accessible name.
std::string renderSvg(const ScreenModel &model, std::string_view title);

} // namespace pelkora::tools
