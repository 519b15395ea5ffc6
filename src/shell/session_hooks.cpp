#include "shell/session_hooks.h"

#include <utility>

namespace pelkora {

namespace {

SessionPlace placeOf(Context &ctx) {
  return {ctx.dataDir, ctx.files, ctx.clock()};
}

} // namespace

SessionRegister sessionNow(const Context &ctx) {
  return ctx.inserted.empty() ? sessionPart(ctx.reg)
                              : sessionPart(withoutInsertedEntries(ctx.reg, ctx.inserted));
}

void beginRunSession(Context &ctx, std::uint64_t sequence, std::vector<std::string> filesThere) {
  beginSession(ctx.session, sessionNow(ctx), sequence, std::move(filesThere));
}

void keepSession(Context &ctx) {
  if (!ctx.session.kept)
    return;
  // Most keys change nothing the session holds and write nothing; the
  // moment a write records is taken only for a write.
  SessionRegister now = sessionNow(ctx);
  const bool behind = sessionBehind(ctx.session, now);
  if (behind) {
    // The answer to the key first: the write must not delay what is seen.
    ctx.console.present();
  }
  if (behind || sessionFlushOverdue(ctx.session))
    keepChange(ctx.session, std::move(now), placeOf(ctx));
  // The flush waits for a pause in the typing, in whichever wait for a key
  // comes to it; once it is done nothing is due, and an idle run wakes for
  // nothing.
  if (const auto due = sessionDeadline(ctx.session); due && !ctx.console.idleTaskWaiting())
    ctx.console.runWhenIdle(*due, [&ctx] { flushSessionNow(ctx); });
}

void flushSessionNow(Context &ctx) {
  if (ctx.session.kept)
    flushSession(ctx.session, sessionNow(ctx), placeOf(ctx));
}

std::vector<FileBytes> sessionAtQuit(Context &ctx) {
  return sessionAtSave(ctx.session, sessionNow(ctx), placeOf(ctx));
}

void endRunSession(Context &ctx, bool saved) {
  endSession(ctx.session, ctx.dataDir, *ctx.files, saved);
}

} // namespace pelkora
