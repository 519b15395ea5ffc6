#pragma once
// The reconciliation summary panel: counts, totals and the two balances.

#include "core/context.h"
#include "core/panel.h"

#include <cstdint>
#include <string_view>

namespace pelkora {

// F9: the summary over rows 3 to 23, worked out for the lists as the quit
// would save them, the cursor on no field; the next function key or Esc
// puts back what it covered.
extern const Panel kReconciliationPanel;

// The summary drawn again in its frame, as F9 shows it: after a panel opened
// over it closes.
void redrawSummary(Context &ctx);

// A balance row as the summary shows its own on `row`, in the colours in
// force: the words from column 24, the dot leader as far as the value
// leaves room, the value with its cents in columns 62 and 63. The column
// the value begins in.
int showBalanceRow(Context &ctx, int row, std::string_view words, std::string_view leader,
                   std::string_view value);

// With a closing balance, the row above the title names the summary's own
// keys: B types the bank's closing balance, E (with a difference) lists
// what may explain it. Without one the row stays blank and only B works.
inline constexpr int kSummaryKeysRow = 4;
// A character while the summary is shown: B and E, as above. False for any
// other key and while the summary is not shown; E beeps without a
// difference to explain.
bool answerSummaryKey(Context &ctx, std::uint8_t character);

// Fills the summary panel, whose frame is already drawn, in the colours in
// force, from what computeSummary worked out. Amounts too wide for their
// room push the dot leader aside, never a digit off the panel.
void showSummary(Context &ctx);
// The same for the lists of `shown`, a copy of the register.
void showSummary(Context &ctx, const RegisterData &shown);

} // namespace pelkora
