#pragma once
// F1 to F10: the checkbook and statement sides, and the panels.

#include "core/context.h"

#include <cstdint>

namespace pelkora {

// How a function key reached the dispatcher: pressed, or Esc closing an open
// panel (which acts as F1 but never chooses a colour scheme).
enum class KeySource { Pressed, EscOnPanel };

void dispatchFunctionKey(Context &ctx, std::uint8_t key, KeySource source = KeySource::Pressed);
// Closes the panel the recorded key opened, given the key just pressed.
void closeOpenPanel(Context &ctx, std::uint8_t key, KeySource source = KeySource::Pressed);

} // namespace pelkora
