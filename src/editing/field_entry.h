#pragma once
// Typing into the field under the cursor, committing fields into the
// register, Enter, and the Y and N marks.

#include "core/context.h"

#include <cstdint>

namespace pelkora {

// Every single-character key of the main loop except Esc, upper-cased.
void typeCharacter(Context &ctx, std::uint8_t key);
void clearEntryBuffer(Context &ctx);
// Stores the field's screen text when it is not blank; an amount committed
// into the first empty slot or the inserted entry counts it into its list.
void commitField(Context &ctx, int row, int column);
// Stores the field's screen text unconditionally.
void storeField(Context &ctx, int row, int column);
// The same two for the field under the cursor.
void commitFieldUnderCursor(Context &ctx);
void storeFieldUnderCursor(Context &ctx);
// What Enter does for the field under the cursor; may move the cursor.
void enterAction(Context &ctx);
// Y or N in a mark column, then down to the next mark.
void setMark(Context &ctx, std::uint8_t key);

} // namespace pelkora
