#pragma once
// The main key loop and its routing table.

#include "core/context.h"
#include "screen/keys.h"

namespace pelkora {

// Hands one key of the main loop to its handler: to the open panel while
// one takes the keys, otherwise by the routing table.
void routeKey(Context &ctx, Key key);
// One key of the main loop: routed, then the session kept.
void answerKey(Context &ctx, Key key);
// Reads keys and routes them until the quit is confirmed: 0. When the run
// is ended from outside instead (a termination request, the terminal gone),
// wherever the program was waiting for a key, what leaveOnSignal returns.
// Ctrl+Z anywhere in it is suspendProgram.
int mainKeyLoop(Context &ctx);

} // namespace pelkora
