#pragma once
// The Other panel: service charge, miscellaneous charge, automatic
// withdrawal and previous balance; its rows are laid out in
// core/charge_rows.h.

#include "core/context.h"

namespace pelkora {

// Labels and values inside the open panel; cursor to row 7.
void showChargesPanel(Context &ctx);

} // namespace pelkora
