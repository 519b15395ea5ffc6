#include "shell/session_hooks.h"

#include "lists/insert_delete.h"

namespace pelkora {

namespace {

SessionPlace placeOf(Context &ctx) {
  return {ctx.dataDir, ctx.files, ctx.clock()};
}

} // namespace

SessionRegister sessionNow(const Context &ctx) {
  return ctx.inserted.empty() ? sessionPart(ctx.reg) : sessionPart(withoutInsertedEntries(ctx));
}

void beginRunSession(Context &ctx, std::uint64_t sequence) {
  beginSession(ctx.session, sessionNow(ctx), sequence);
}

void keepSession(Context &ctx) {
  if (!ctx.session.kept)
    return;
  SessionRegister now = sessionNow(ctx);
  if (sessionBehind(ctx.session, now)) {
    // The answer to the key first: the write must not delay what is seen.
    ctx.console.present();
  }
  keepChange(ctx.session, std::move(now), placeOf(ctx));
}

void flushSessionNow(Context &ctx) {
  if (ctx.session.kept)
    flushSession(ctx.session, sessionNow(ctx), placeOf(ctx));
}

std::optional<std::chrono::steady_clock::time_point> sessionFlushDue(const Context &ctx) {
  return sessionDeadline(ctx.session);
}

SaveCompanions sessionAtQuit(Context &ctx) {
  return sessionAtSave(ctx.session, sessionNow(ctx), placeOf(ctx));
}

void endRunSession(Context &ctx) {
  endSession(ctx.session, ctx.dataDir, *ctx.files);
}

} // namespace pelkora
