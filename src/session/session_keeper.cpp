#include "session/session_keeper.h"

#include "storage/links_and_owners.h"
#include "storage/own_files.h"
#include "storage/whole_files.h"
#include "system/descriptor.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

namespace pelkora {

namespace {

// The session file made anew with `part` alone, flushed to disk with
// `flush`, and kept open in `s` for the records after it.
std::optional<FileError> startFile(SessionState &s, const SessionRegister &part,
                                   const SessionCursor &cursor, const SessionPlace &at,
                                   bool flush) {
  const std::string text = sessionText(part, {sessionMoment(at.moment), 0}, cursor);
  OpenOwnFile made;
  auto error = putOwnFile(at.dir, kSessionFile, text, flush, *at.ops, made);
  if (error && error->errorNumber == ENOENT) {
    // The first change of a directory that has never had a session.
    if (auto folders = makeFolders(at.dir, splitPath(kSessionFile).dir, *at.ops))
      return folders;
    error = putOwnFile(at.dir, kSessionFile, text, flush, *at.ops, made);
  }
  if (error)
    return error;
  // Noted for the save, which removes it in its change.
  if (std::find(s.filesThere.begin(), s.filesThere.end(), kSessionFile) == s.filesThere.end())
    s.filesThere.emplace_back(kSessionFile);
  s.file = std::move(made);
  s.sequence = 0;
  s.length = text.size();
  s.folderDue = !flush;
  return std::nullopt;
}

// The record of the change from what the file holds to `now`, added at its
// end in one write. A write that fails may leave part of the record there:
// the file is let go, and the next change writes it anew.
std::optional<FileError> addRecord(SessionState &s, const SessionRegister &now,
                                   const SessionCursor &cursor, const SessionPlace &at) {
  const std::string text =
      changeText(s.written, now, {sessionMoment(at.moment), s.sequence + 1}, cursor);
  if (!writeAll(*at.ops, s.file.file.get(), text)) {
    const FileError error = systemError(kSessionFile, errno);
    s.file = {};
    return error;
  }
  ++s.sequence;
  s.length += text.size();
  return std::nullopt;
}

} // namespace

std::string sessionMoment(const std::tm &when) {
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", when.tm_year + 1900, when.tm_mon + 1,
                when.tm_mday, when.tm_hour, when.tm_min);
  return text;
}

void beginSession(SessionState &s, SessionRegister now, std::vector<std::string> filesThere) {
  s.kept = true;
  s.filesThere = std::move(filesThere);
  s.written = std::move(now);
  s.cursor = {};
  s.file = {};
  s.sequence = 0;
  s.length = 0;
  s.folderDue = false;
  s.flushDue = false;
  s.failure.reset();
}

void carryOnSession(SessionState &s, SessionRegister part, SessionCursor cursor,
                    const SessionPlace &at, std::vector<std::string> filesThere) {
  beginSession(s, std::move(part), std::move(filesThere));
  s.cursor = cursor;
  // Written anew rather than added to: a record cut short at the end of the
  // file found, or a file of the first version, is put right once.
  if (const auto error = startFile(s, s.written, cursor, at, true)) {
    // The file found holds the work still; the next change tries again.
    s.failure = describe(*error);
    return;
  }
  removeOwnFiles(at.dir, {kSessionLatestFile}, false, *at.ops);
  std::erase(s.filesThere, kSessionLatestFile);
}

bool sessionBehind(const SessionState &s, const SessionRegister &now) {
  return s.kept && (s.failure || !sameWork(now, s.written));
}

bool sessionFlushOverdue(const SessionState &s, SessionClock::time_point now) {
  return s.kept && s.flushDue && now >= s.flushBy;
}

void keepChange(SessionState &s, SessionRegister now, SessionCursor cursor,
                const SessionPlace &at) {
  if (!s.kept)
    return;
  // A file grown past its bound is written anew at once, flushed, since it
  // replaces records already on disk.
  const bool adding = s.file.file.valid() && s.length < kSessionMostBytes;
  if (const auto error = adding ? addRecord(s, now, cursor, at)
                                : startFile(s, now, cursor, at, s.file.file.valid())) {
    // Tried again at the next key; the screen says nothing until the quit.
    s.failure = describe(*error);
    return;
  }
  s.failure.reset();
  s.written = std::move(now);
  s.cursor = cursor;
  // The flush waits for a pause: each change puts it off again.
  s.flushDue = true;
  s.flushBy = at.now + kSessionFlushDelay;
}

void flushSession(SessionState &s, SessionRegister now, SessionCursor cursor,
                  const SessionPlace &at) {
  if (!s.kept)
    return;
  // A change the file has not taken goes in first.
  if (sessionBehind(s, now))
    keepChange(s, std::move(now), cursor, at);
  if (!s.flushDue || s.failure)
    return;
  std::optional<FileError> error;
  // A file grown long is written anew, and so is one that is no longer at
  // its name (something took it away or put another there): the records
  // added to it since reach no one.
  struct stat info {};
  const bool gone = at.ops->fstat(s.file.file.get(), &info) == 0 && info.st_nlink == 0;
  if (s.length > kSessionCompactBytes || gone)
    error = startFile(s, s.written, s.cursor, at, true);
  else if (at.ops->dataSync(s.file.file.get()) != 0 ||
           (s.folderDue && !syncDirectory(*at.ops, s.file.folder.get())))
    error = systemError(kSessionFile, errno);
  if (error) {
    // What the disk has of the file is not known: the next change writes
    // it anew, and a flush is tried again after the same delay.
    s.failure = describe(*error);
    s.file = {};
    s.flushBy = at.now + kSessionFlushDelay;
    return;
  }
  s.flushDue = false;
  s.folderDue = false;
}

std::optional<SessionClock::time_point> sessionDeadline(const SessionState &s) {
  if (!s.kept || !s.flushDue)
    return std::nullopt;
  return s.flushBy;
}

void endSession(SessionState &s, const std::filesystem::path &dir, FileOps &ops, bool saved) {
  s.file = {};
  if (s.kept && !saved && !s.filesThere.empty())
    removeOwnFiles(dir, s.filesThere, false, ops);
  s.filesThere.clear();
  s.kept = false;
  s.flushDue = false;
  // Nothing is left unsaved to go unprotected.
  s.failure.reset();
}

std::vector<FileBytes> sessionAtSave(const SessionState &s, const SessionRegister &onScreen,
                                     const SessionCursor &cursor, const SessionPlace &at) {
  std::vector<FileBytes> companions;
  // Always written with a new kept set: a kept session of an earlier save
  // must not stay with this one.
  companions.push_back(
      {kKeptSessionFile, sessionText(onScreen, {sessionMoment(at.moment), 0}, cursor)});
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
  // One too large to read is set aside by the next start, not carried here.
  if (current.kind == FoundSession::Kind::Unreadable || !current.tooLarge.empty()) {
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
