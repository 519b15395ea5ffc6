#pragma once
// The reconciliation summary: counts, totals and the two balances.

#include "core/context.h"

namespace pelkora {

// Sets the totals, the charge count and both balances; shows nothing. The
// marked counts are worked out again from the marks of the listed entries, so
// they always agree with the entries the statement totals cover.
// summaryTotals[0..6] hold the totals of summary lines 1 to 7.
void computeSummary(RegisterData &reg);
// Fills the summary panel, whose frame is already drawn, in the colours in
// force. Amounts too wide for their room push the dot leader aside, never a
// digit off the panel.
void showSummary(Context &ctx);
// The same for the lists of `shown`, a copy of the register.
void showSummary(Context &ctx, const RegisterData &shown);

} // namespace pelkora
