#pragma once
// The reconciliation summary: counts, totals and the two balances.

#include "shell/context.h"

namespace pelkora {

// Sets the totals, the charge count and both balances; shows nothing.
void computeSummary(RegisterData &reg);
// Fills the summary panel, whose frame is already drawn.
void showSummary(Context &ctx);

} // namespace pelkora
