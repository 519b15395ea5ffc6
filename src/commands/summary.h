#pragma once
// The reconciliation summary panel: counts, totals and the two balances.

#include "core/context.h"

namespace pelkora {

// Fills the summary panel, whose frame is already drawn, in the colours in
// force, from what computeSummary worked out. Amounts too wide for their
// room push the dot leader aside, never a digit off the panel.
void showSummary(Context &ctx);
// The same for the lists of `shown`, a copy of the register.
void showSummary(Context &ctx, const RegisterData &shown);

} // namespace pelkora
