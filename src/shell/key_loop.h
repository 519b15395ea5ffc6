#pragma once
// The main key loop and its routing table.

#include "core/context.h"
#include "screen/keys.h"

namespace pelkora {

// Hands one key of the main loop to its handler.
void routeKey(Context &ctx, Key key);
// Reads keys and routes them until the quit is confirmed.
void mainKeyLoop(Context &ctx);

} // namespace pelkora
