#include "shell/session.h"

#include "storage/session_file.h"

#include <cstdio>

namespace pelkora {

namespace {

using Clock = std::chrono::steady_clock;

std::string stampedText(Context &ctx, const SessionRegister &part) {
  return sessionText(part, {sessionMoment(ctx.clock()), ctx.session.sequence});
}

} // namespace

std::string sessionMoment(const std::tm &when) {
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", when.tm_year + 1900, when.tm_mon + 1,
                when.tm_mday, when.tm_hour, when.tm_min);
  return text;
}

void beginSession(Context &ctx, std::optional<std::uint64_t> sequence) {
  SessionState &s = ctx.session;
  s.kept = true;
  s.written = sessionPart(ctx.reg);
  s.sequence = sequence.value_or(0);
  s.latestText.clear();
  s.flushDue = false;
  s.failure.reset();
}

void keepSession(Context &ctx) {
  SessionState &s = ctx.session;
  if (!s.kept)
    return;
  SessionRegister now = sessionPart(ctx.reg);
  if (now != s.written || s.failure) {
    // The answer to the key first: the write must not delay what is seen.
    ctx.console.present();
    ++s.sequence;
    std::string text = stampedText(ctx, now);
    if (const auto error = writeSessionFile(ctx.dataDir, text, false, *ctx.files)) {
      // Tried again at the next key; the screen says nothing until the quit.
      s.failure = describe(*error);
    } else {
      s.failure.reset();
      s.written = std::move(now);
      s.latestText = std::move(text);
      if (!s.flushDue) {
        s.flushDue = true;
        s.flushBy = Clock::now() + kSessionFlushDelay;
      }
    }
  }
  if (s.flushDue && Clock::now() >= s.flushBy)
    flushSession(ctx);
}

void flushSession(Context &ctx) {
  SessionState &s = ctx.session;
  if (!s.kept)
    return;
  // A change the latest file could not take is tried once more first.
  if (s.failure || sessionPart(ctx.reg) != s.written) {
    ++s.sequence;
    s.latestText = stampedText(ctx, sessionPart(ctx.reg));
    s.written = sessionPart(ctx.reg);
    s.flushDue = true;
  }
  if (!s.flushDue)
    return;
  if (const auto error = writeSessionFile(ctx.dataDir, s.latestText, true, *ctx.files)) {
    s.failure = describe(*error);
    // Not again at once: the next change or the next deadline tries.
    s.flushBy = Clock::now() + kSessionFlushDelay;
    return;
  }
  s.failure.reset();
  s.flushDue = false;
}

SessionAtSave sessionAtSave(Context &ctx) {
  SessionAtSave save;
  save.snapshot = sessionText(sessionPart(ctx.reg), {sessionMoment(ctx.clock()), 0});
  if (ctx.session.kept)
    save.emptied = existingFiles(ctx.dataDir, {kSessionFile, kSessionLatestFile}, *ctx.files);
  return save;
}

void endSession(Context &ctx) {
  if (ctx.session.kept)
    removeEmptySessionFiles(ctx.dataDir, *ctx.files);
  ctx.session.kept = false;
  ctx.session.flushDue = false;
}

std::optional<std::chrono::steady_clock::time_point> sessionDeadline(const Context &ctx) {
  if (!ctx.session.kept || !ctx.session.flushDue)
    return std::nullopt;
  return ctx.session.flushBy;
}

} // namespace pelkora
