#pragma once
// F1 to F10: the checkbook and statement sides, and the panels.

#include "core/context.h"
#include "core/screen_layout.h"
#include "screen/keys.h"

#include <cstdint>

namespace pelkora {

// How a function key reached the dispatcher: pressed, or Esc closing an open
// panel (which acts as F1 but never chooses a colour scheme).
enum class KeySource { Pressed, EscOnPanel };

// F1 to F10: closes the panel open before, then moves the cursor to a list
// (F1 to F6, goToSide) or records the key, commits the field under the
// cursor and opens the key's panel (F7 to F10).
void dispatchFunctionKey(Context &ctx, std::uint8_t key, KeySource source = KeySource::Pressed);
// Whether the panel of F7, F8 or F9 that the recorded key opened is open.
bool functionKeyPanelOpen(const Context &ctx);
// Closes that panel; `by` is the key that closes it, Esc or a function key.
void closeOpenPanel(Context &ctx, Key by);
// Opens a panel under which the cursor stands on no field (the colours, the
// summary): the characters under `panel` saved, the field under the cursor
// shown plain, the cursor on no field, the frame drawn.
void openFieldlessPanel(Context &ctx, const Rect &panel);

} // namespace pelkora
