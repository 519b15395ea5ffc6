#include "shell/session_hooks.h"

#include <utility>

namespace pelkora {

namespace {

SessionPlace placeOf(Context &ctx) {
  return {ctx.dataDir, ctx.files, ctx.clock(), SessionClock::now()};
}

} // namespace

SessionRegister sessionNow(const Context &ctx) {
  return ctx.inserted.empty() ? sessionPart(ctx.reg)
                              : sessionPart(withoutInsertedEntries(ctx.reg, ctx.inserted));
}

void beginRunSession(Context &ctx, std::vector<std::string> filesThere) {
  beginSession(ctx.session, sessionNow(ctx), std::move(filesThere));
}

void carryOnRunSession(Context &ctx, std::vector<std::string> filesThere) {
  carryOnSession(ctx.session, sessionNow(ctx), cursorOf(ctx.reg), placeOf(ctx),
                 std::move(filesThere));
}

void keepSession(Context &ctx) {
  SessionState &s = ctx.session;
  if (!s.kept)
    return;
  // Most keys change nothing the session holds: they read no clock and
  // write nothing.
  SessionRegister now = sessionNow(ctx);
  if (sessionBehind(s, now)) {
    // Written before the key's answer is shown: whatever the screen shows
    // of the register, the file has.
    keepChange(s, std::move(now), cursorOf(ctx.reg), placeOf(ctx));
    // The flush waits for a pause in the typing, in whichever wait for a
    // key comes to it; once it is done nothing is due, and an idle run
    // wakes for nothing.
    if (const auto due = sessionDeadline(s))
      ctx.console.runWhenIdle(*due, [&ctx] { flushSessionNow(ctx); });
  } else if (s.flushDue && sessionFlushOverdue(s, SessionClock::now())) {
    flushSessionNow(ctx);
  }
}

void flushSessionNow(Context &ctx) {
  if (ctx.session.kept)
    flushSession(ctx.session, sessionNow(ctx), cursorOf(ctx.reg), placeOf(ctx));
}

std::vector<FileBytes> sessionAtQuit(Context &ctx) {
  return sessionAtSave(ctx.session, sessionNow(ctx), cursorOf(ctx.reg), placeOf(ctx));
}

void endRunSession(Context &ctx, bool saved) {
  endSession(ctx.session, ctx.dataDir, *ctx.files, saved);
}

} // namespace pelkora
