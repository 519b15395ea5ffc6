#include "session/session_keeper.h"

#include "storage/own_files.h"
#include "storage/whole_files.h"

#include <algorithm>
#include <cstdio>

namespace pelkora {

namespace {

std::string stampedText(const SessionState &s, const SessionRegister &part,
                        const SessionPlace &at) {
  return sessionText(part, {sessionMoment(at.moment), s.sequence});
}

// Notes that `name` now stands, for the save to remove.
void noteWritten(SessionState &s, const char *name) {
  if (std::find(s.filesThere.begin(), s.filesThere.end(), name) == s.filesThere.end())
    s.filesThere.emplace_back(name);
}

} // namespace

std::string sessionMoment(const std::tm &when) {
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", when.tm_year + 1900, when.tm_mon + 1,
                when.tm_mday, when.tm_hour, when.tm_min);
  return text;
}

void beginSession(SessionState &s, SessionRegister now, std::uint64_t sequence,
                  std::vector<std::string> filesThere) {
  s.kept = true;
  s.filesThere = std::move(filesThere);
  s.written = std::move(now);
  s.sequence = sequence;
  s.latestText.clear();
  s.flushDue = false;
  s.failure.reset();
}

void flushCarriedOnLater(SessionState &s, std::string text) {
  if (!s.kept)
    return;
  s.latestText = std::move(text);
  s.flushDue = true;
  s.flushBy = SessionClock::now() + kSessionFlushDelay;
}

bool sessionBehind(const SessionState &s, const SessionRegister &now) {
  return s.kept && (s.failure || !sameWork(now, s.written));
}

bool sessionFlushOverdue(const SessionState &s) {
  return s.kept && s.flushDue && SessionClock::now() >= s.flushBy;
}

void keepChange(SessionState &s, SessionRegister now, const SessionPlace &at) {
  if (!s.kept)
    return;
  if (s.failure || !sameWork(now, s.written)) {
    ++s.sequence;
    std::string text = stampedText(s, now, at);
    if (const auto error = writeSessionFile(at.dir, text, false, *at.ops)) {
      // Tried again at the next key; the screen says nothing until the quit.
      s.failure = describe(*error);
    } else {
      noteWritten(s, kSessionLatestFile);
      s.failure.reset();
      s.written = std::move(now);
      s.latestText = std::move(text);
      if (!s.flushDue) {
        s.flushDue = true;
        s.flushBy = SessionClock::now() + kSessionFlushDelay;
      }
    }
  }
  if (sessionFlushOverdue(s))
    flushSession(s, s.written, at);
}

void flushSession(SessionState &s, SessionRegister now, const SessionPlace &at) {
  if (!s.kept)
    return;
  // A change the latest file has not taken goes straight to the flushed one.
  if (s.failure || !sameWork(now, s.written)) {
    ++s.sequence;
    s.latestText = stampedText(s, now, at);
    s.written = std::move(now);
    s.flushDue = true;
  }
  if (!s.flushDue)
    return;
  if (const auto error = writeSessionFile(at.dir, s.latestText, true, *at.ops)) {
    s.failure = describe(*error);
    // Not again at once: the next change or the next deadline tries.
    s.flushBy = SessionClock::now() + kSessionFlushDelay;
    return;
  }
  noteWritten(s, kSessionFile);
  s.failure.reset();
  s.flushDue = false;
}

std::optional<SessionClock::time_point> sessionDeadline(const SessionState &s) {
  if (!s.kept || !s.flushDue)
    return std::nullopt;
  return s.flushBy;
}

void endSession(SessionState &s, const std::filesystem::path &dir, FileOps &ops, bool saved) {
  if (s.kept && !saved && !s.filesThere.empty())
    removeOwnFiles(dir, s.filesThere, false, ops);
  s.filesThere.clear();
  s.kept = false;
  s.flushDue = false;
}

std::vector<FileBytes> sessionAtSave(const SessionState &s, const SessionRegister &onScreen,
                                     const SessionPlace &at) {
  std::vector<FileBytes> companions;
  // Always written with a new kept set: a kept session of an earlier save
  // must not stay with this one.
  companions.push_back({kKeptSessionFile, sessionText(onScreen, {sessionMoment(at.moment), 0})});
  if (s.kept)
    for (const std::string &name : s.filesThere)
      companions.push_back({name, "", FileChange::Remove});
  return companions;
}

UndoSessions planSessionUndo(const std::filesystem::path &dir, FileOps &ops) {
  UndoSessions plan;
  const FileRead kept = readWholeFile(dir, kKeptSessionFile, kMaxSessionBytes, ops);
  if (kept.status == ReadStatus::Refused) {
    plan.refusal = describe(kept.error);
    return plan;
  }
  const FoundSession current = findSession(dir, ops);
  if (current.kind == FoundSession::Kind::Unreadable) {
    plan.refusal = current.why;
    return plan;
  }
  plan.keptBytes = kept.bytes;
  plan.currentBytes = current.bytes;
  // Where neither set has a session, no session file is touched.
  if (!plan.currentBytes.empty() || kept.status == ReadStatus::Read)
    plan.companions.push_back({kKeptSessionFile, plan.currentBytes});
  const std::vector<std::string> there =
      ownFilesThere(dir, {kSessionFile, kSessionLatestFile}, ops);
  const bool sessionThere = std::find(there.begin(), there.end(), kSessionFile) != there.end();
  if (!plan.keptBytes.empty() || sessionThere)
    plan.companions.push_back({kSessionFile, plan.keptBytes});
  for (const std::string &name : there)
    if (name != kSessionFile)
      plan.companions.push_back({name, ""});
  return plan;
}

} // namespace pelkora
