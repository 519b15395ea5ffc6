#pragma once
// The help viewer: the help file page by page on the whole screen.

#include "shell/context.h"

namespace pelkora {

// Pages through the help file until Esc; the caller redraws the main screen.
void showHelp(Context &ctx);

} // namespace pelkora
