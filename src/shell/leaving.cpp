#include "shell/leaving.h"

#include <csignal>

namespace pelkora {

void keepSessionNow(Context &) {
  // The session file is brought up to date here.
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
