#include "shell/session_hooks.h"

namespace pelkora {

namespace {

SessionPlace placeOf(Context &ctx) {
  return {ctx.dataDir, ctx.files, ctx.clock()};
}

void keepWhatChanged(Context &ctx) {
  SessionRegister now = sessionNow(ctx);
  if (sessionBehind(ctx.session, now)) {
    // The answer to the key first: the write must not delay what is seen.
    ctx.console.present();
  }
  keepChange(ctx.session, std::move(now), placeOf(ctx));
}

} // namespace

SessionRegister sessionNow(const Context &ctx) {
  return ctx.inserted.empty() ? sessionPart(ctx.reg)
                              : sessionPart(withoutInsertedEntries(ctx.reg, ctx.inserted));
}

void beginRunSession(Context &ctx, std::uint64_t sequence) {
  beginSession(ctx.session, sessionNow(ctx), sequence);
}

void keepSession(Context &ctx) {
  if (!ctx.session.kept)
    return;
  // Most keys change nothing the session holds. The register is compared
  // where it stands, and such a key builds, allocates and stamps nothing;
  // with inserted entries pending, what counts is the register without
  // them, which only building it gives.
  const bool unchanged =
      !ctx.session.failure && ctx.inserted.empty() && sessionPartIs(ctx.reg, ctx.session.written);
  if (!unchanged || sessionFlushOverdue(ctx.session))
    keepWhatChanged(ctx);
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

void endRunSession(Context &ctx) {
  endSession(ctx.session, ctx.dataDir, *ctx.files);
}

} // namespace pelkora
