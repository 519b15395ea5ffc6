#pragma once
// The quit confirmation and the save at quit.

#include "core/context.h"
#include "core/panel.h"

namespace pelkora {

// The question before leaving: Y saves and ends the run, N goes back to the
// lists; any other key beeps. A save that fails says why and Y tries again;
// one that took effect but could not be finished asks whether to finish it
// now.
extern const Panel kQuitPanel;
// Esc: commits the field under the cursor and opens the quit box; with a
// panel of F7, F8 or F9 open, closes it as F1 would instead.
void confirmQuit(Context &ctx);

} // namespace pelkora
