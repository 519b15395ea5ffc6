#pragma once
// Proposing the next check number and placing the cursor on the first empty
// check slot.

#include "shell/context.h"

#include <string>

namespace pelkora {

// Numeric value of a check number: its digits, spaces ignored; 0 without one.
int checkNumberValue(std::string_view number);
// Stores and returns the number proposed for the slot after the one at
// (row, column); only the amount columns 25 and 44 have one.
std::string proposeNextNumber(Context &ctx, int row, int column);
// Cursor to the first empty slot of the last page (or the last check, from a
// mark or number column), with the proposed number shown.
void placeAtFirstEmptySlot(Context &ctx);

} // namespace pelkora
