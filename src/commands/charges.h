#pragma once
// The Other panel: service charge, miscellaneous charge, automatic
// withdrawal and previous balance.

#include "shell/context.h"

namespace pelkora {

// Labels and values inside the open panel; cursor to row 7.
void showChargesPanel(Context &ctx);

} // namespace pelkora
