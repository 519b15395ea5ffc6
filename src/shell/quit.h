#pragma once
// The quit confirmation and the save at quit.

#include "core/context.h"

namespace pelkora {

// Esc: asks before leaving; with a panel open, closes it as F1 would.
void confirmQuit(Context &ctx);

} // namespace pelkora
