#pragma once
// The pages of the check list (PgUp, PgDn, Home, End) and Home and End in the
// ATM and deposit lists.

#include "core/context.h"

#include <cstdint>

namespace pelkora {

// PgUp, PgDn, Home and End.
void turnCheckPage(Context &ctx, std::uint8_t key);
// The page start PgDn, PgUp or Enter leads to; beeps when there is one page.
int pageStartForKey(Context &ctx, std::uint8_t key);
// Start of the page that holds the first empty check slot (page 5 at most).
int lastPageStart(const RegisterData &reg);
// Enter on the last slot of a page beyond the first empty slot: a new page.
void continueOnNextPage(Context &ctx);

} // namespace pelkora
