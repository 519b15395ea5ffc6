#pragma once
// The reconciliation summary panel: counts, totals and the two balances.

#include "core/context.h"
#include "core/panel.h"

namespace pelkora {

// F9: the summary over rows 3 to 23, worked out for the lists as the quit
// would save them, the cursor on no field; the next function key or Esc
// puts back what it covered.
extern const Panel kReconciliationPanel;

// Fills the summary panel, whose frame is already drawn, in the colours in
// force, from what computeSummary worked out. Amounts too wide for their
// room push the dot leader aside, never a digit off the panel.
void showSummary(Context &ctx);
// The same for the lists of `shown`, a copy of the register.
void showSummary(Context &ctx, const RegisterData &shown);

} // namespace pelkora
