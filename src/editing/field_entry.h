#pragma once
// Typing into the field under the cursor, Enter, and the Y and N marks. The
// fields themselves are read back and committed in core/fields.h.

#include "core/context.h"

#include <cstdint>

namespace pelkora {

// Every single-character key of the main loop except Esc, upper-cased.
void typeCharacter(Context &ctx, std::uint8_t key);
// What Enter does for the field under the cursor; may move the cursor.
void enterAction(Context &ctx);
// Y or N in a mark column, then down to the next mark.
void setMark(Context &ctx, std::uint8_t key);

} // namespace pelkora
