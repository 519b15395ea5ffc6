#include "shell/leaving.h"

#include "shell/session_hooks.h"

#include <csignal>

namespace pelkora {

void keepSessionNow(Context &ctx) {
  // Flushed to disk, not only left to the system: a closed terminal is often
  // followed by the machine going down.
  flushSessionNow(ctx);
}

int exitStatusFor(const KeyEvent &why) {
  return 128 + (why.end == WaitEnd::TerminationRequested ? why.signal : SIGHUP);
}

int leaveOnSignal(Context &ctx, const KeyEvent &why) {
  keepSessionNow(ctx);
  ctx.console.releaseDevice();
  return exitStatusFor(why);
}

void suspendProgram(Context &ctx) {
  keepSessionNow(ctx);
  ctx.console.suspendDevice();
}

} // namespace pelkora
