#include "commands/colour_settings.h"

// Placeholder until the colour settings land.
namespace pelkora {
void adjustColour(Context &, std::uint8_t) {}
void showColourPanel(Context &) {}
} // namespace pelkora
