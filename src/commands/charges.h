#pragma once
// The Other panel: service charge, miscellaneous charge, automatic
// withdrawal and previous balance; its rows are laid out in
// core/charge_rows.h.

#include "core/context.h"
#include "core/panel.h"

namespace pelkora {

// F7: the panel over rows 5 to 15, the cursor on the service charge. While
// it is open the main loop's keys edit its four values; the next function
// key or Esc stores the value under the cursor and puts back what the panel
// covered.
extern const Panel kOtherChargesPanel;

// Labels and values inside the open panel; cursor to row 7.
void showChargesPanel(Context &ctx);

} // namespace pelkora
