#pragma once
// F1 to F6: the cursor to a list, on the checkbook side (the amounts of the
// checks, the ATM withdrawals, the deposits) or on the statement side (their
// marks).

#include "core/context.h"

#include <cstdint>

namespace pelkora {

// F1 to F6 once no panel is open (the caller has closed it): the key
// becomes the one last dispatched, a blank entry under the cursor is thrown
// away, the cursor goes to the key's list, the field left is shown plain and
// the new one highlighted, and the entry buffer is emptied.
void goToSide(Context &ctx, std::uint8_t key);

// The cursor to the amount of the first empty check slot (on another page
// than the last, to the top of the page on screen; with 200 checks, to the
// last one).
void toChecks(Context &ctx);
// A blank number or amount field the cursor stands on when a function key
// is pressed: the inserted entry there is thrown away.
void removeBlankEntry(Context &ctx);

} // namespace pelkora
