#pragma once
// Proposing the next check number and placing the cursor on the first empty
// check slot.

#include "core/context.h"
#include "core/field_map.h"

#include <optional>
#include <string>

namespace pelkora {

// Stores and returns the number proposed for the slot after the one at
// (row, column); only the check amount columns have one.
std::string proposeNextNumber(Context &ctx, int row, int column);
// Proposes the number of the check after the one at `from` and shows it in
// the number field `into`, the one the cursor is about to enter.
void proposeInto(Context &ctx, FieldPosition from, FieldPosition into);
// The number field of the first empty check slot, where the proposed number
// stands, while its page is on screen; nothing on another page or when the
// list is full.
std::optional<FieldPosition> proposedNumberField(const RegisterData &reg);
// Shows the stored proposed number in the number field of the first empty
// slot when its page is on screen; a redraw of the check columns draws only
// the checks themselves.
void showProposedNumber(Context &ctx);
// Cursor to the first empty slot of the last page (or the last check, from a
// mark or number column), with the proposed number shown.
void placeAtFirstEmptySlot(Context &ctx);

} // namespace pelkora
