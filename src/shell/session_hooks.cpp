#include "shell/session_hooks.h"

#include "core/reconciled_before.h"

#include <algorithm>
#include <utility>

namespace pelkora {

namespace {

static_assert(kMaxSessionStatementLines == kMaxStatementLines);

SessionPlace placeOf(Context &ctx) {
  return {ctx.dataDir, ctx.files, ctx.clock(), SessionClock::now()};
}

// Whether the entry a line found is in its list and not ticked.
bool entryUnmarked(const RegisterData &reg, const LineResult &result) {
  if (result.slot < 0 ||
      result.slot >= std::min(listCount(reg, result.list), listCapacity(result.list)))
    return false;
  const auto at = static_cast<std::size_t>(result.slot);
  return !isMarked(result.list == ListId::Checks ? reg.checks[at].mark
                                                 : entryList(reg, result.list)[at].mark);
}

// What the session keeps of the run's statement: the file, and what the
// user decided about its lines as the panel shows them. Without a statement
// of its own, the run keeps that of the work it carried on with.
SessionStatement statementNow(const Context &ctx) {
  if (!ctx.statement)
    return ctx.workStatement;
  const LoadedStatement &st = *ctx.statement;
  SessionStatement out;
  out.file = st.file;
  out.checksum = st.checksum;
  for (std::size_t i = 0; i < st.result.lines.size() && i < kMaxStatementLines; ++i) {
    const LineResult &r = st.result.lines[i];
    const auto line = static_cast<std::uint32_t>(i);
    if (r.outcome == Outcome::Added)
      out.added.push_back(line);
    if ((r.outcome == Outcome::Ticked || r.outcome == Outcome::Added) && entryUnmarked(ctx.reg, r))
      out.unticked.push_back(line);
  }
  for (const std::size_t line : st.chargesAdded)
    if (line < kMaxStatementLines)
      out.charged.push_back(static_cast<std::uint32_t>(line));
  std::sort(out.charged.begin(), out.charged.end());
  out.charged.erase(std::unique(out.charged.begin(), out.charged.end()), out.charged.end());
  // What tells each line decided about in the file changed since, or in a
  // later download of it.
  std::vector<std::uint32_t> decided;
  for (const auto *lines : {&out.added, &out.charged, &out.unticked})
    decided.insert(decided.end(), lines->begin(), lines->end());
  std::sort(decided.begin(), decided.end());
  decided.erase(std::unique(decided.begin(), decided.end()), decided.end());
  for (const std::uint32_t line : decided)
    if (auto key = rememberedForm(keyOf(st.statement.lines[line])))
      out.lines.push_back({line, std::move(*key)});
  return out;
}

} // namespace

SessionRegister sessionNow(const Context &ctx) {
  SessionRegister part = ctx.inserted.empty()
                             ? sessionPart(ctx.reg)
                             : sessionPart(withoutInsertedEntries(ctx.reg, ctx.inserted));
  part.statement = statementNow(ctx);
  return part;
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
