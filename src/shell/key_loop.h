#pragma once
// The main key loop and its routing table.

#include "core/context.h"
#include "screen/keys.h"

#include <optional>

namespace pelkora {

// Hands one key of the main loop to its handler.
void routeKey(Context &ctx, Key key);
// Reads keys and routes them until the quit is confirmed; then nothing.
// When the run is ended from outside instead (a termination request, the
// terminal gone), wherever the program was waiting for a key, it returns
// that event with the register as it stands and nothing saved.
std::optional<KeyEvent> mainKeyLoop(Context &ctx);
// The exit status of a run ended from outside: 128 + the signal, as a shell
// reports a program the signal ended; a terminal gone counts as a hang-up.
int exitStatusOf(const KeyEvent &interruption);

} // namespace pelkora
