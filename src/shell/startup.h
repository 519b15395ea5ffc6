#pragma once
// Start-up, the main key loop and the quit confirmation.

#include "shell/context.h"

#include <optional>
#include <string>

namespace pelkora {

// Start values, the data files (creating the missing ones), the title until a
// key, the main screen. On a failure to create the files, the error in words.
std::optional<std::string> startUp(Context &ctx);
// Hands one key of the main loop to its handler.
void routeKey(Context &ctx, Key key);
// Reads keys and routes them until the quit is confirmed.
void mainKeyLoop(Context &ctx);
// Esc: asks before leaving; with a panel open, closes it as F1 would.
void confirmQuit(Context &ctx);

} // namespace pelkora
