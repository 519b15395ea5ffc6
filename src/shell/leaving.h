#pragma once
// Leaving the run without the user's answer, and stepping out of it for a
// while: the end that a signal from outside or a lost terminal brings, and
// the suspend of Ctrl+Z. Neither writes the four data files; what was typed
// is kept at one place, keepSessionNow.

#include "core/context.h"
#include "screen/console_backend.h"

namespace pelkora {

// Brings what was typed since the last save up to date on disk, outside the
// four data files, before the program stops or ends without a save.
void keepSessionNow(Context &ctx);

// The exit status of a run ended from outside: 128 + the signal, as a shell
// reports a program the signal ended; a terminal gone counts as a hang-up.
int exitStatusFor(const KeyEvent &why);

// The run is ended from outside (`why`: a termination request or the
// terminal gone): keeps the session, gives the terminal back where there
// still is one, and returns exitStatusFor(why). The four data files are not
// written.
[[nodiscard]] int leaveOnSignal(Context &ctx, const KeyEvent &why);

// Ctrl+Z, or a stop sent from outside: keeps the session, gives the
// terminal back and stops the program as a shell's job; once continued
// (fg), takes the terminal again and shows the screen exactly as it was.
void suspendProgram(Context &ctx);

} // namespace pelkora
