#pragma once
// The main key loop and its routing table.

#include "core/context.h"
#include "screen/keys.h"

namespace pelkora {

// Hands one key of the main loop to its handler.
void routeKey(Context &ctx, Key key);
// Reads keys and routes them until the quit is confirmed: 0. When the run
// is ended from outside instead (a termination request, the terminal gone),
// wherever the program was waiting for a key, what leaveOnSignal returns.
// Ctrl+Z anywhere in it is suspendProgram.
int mainKeyLoop(Context &ctx);

} // namespace pelkora
