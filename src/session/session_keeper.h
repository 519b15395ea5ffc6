#pragma once
// Keeping the session file of a run up to date as the register changes, and
// the session's part in a save at quit and in an undo.

#include "session/session_file.h"
#include "storage/generations.h"
#include "storage/own_files.h"

#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pelkora {

// How long the typing must pause after a change before the session file is
// flushed to disk: what a power cut may lose.
inline constexpr std::chrono::seconds kSessionFlushDelay{2};
// Past this length the flush writes the file anew with its last record
// alone, rather than flush the records one after the other; past the
// second, so does the next change, so that a run never makes a file longer
// than a start reads.
inline constexpr std::size_t kSessionCompactBytes = std::size_t{256} << 10;
inline constexpr std::size_t kSessionMostBytes = std::size_t{1} << 20;

using SessionClock = std::chrono::steady_clock;

// How far the session file of a run has got; held in the run's context.
struct SessionState {
  // This run keeps a session file (the program does; a test may not).
  bool kept = false;
  // What the session file's last record holds, or what the run started
  // from before the first change; where the cursor stood at that record.
  SessionRegister written;
  SessionCursor cursor;
  // The session file, open for adding records, and its folder; none before
  // the run's first change, or after a write failed (the next change then
  // writes the file anew, whole).
  OpenOwnFile file;
  // The sequence of the file's last record, and the file's length.
  std::uint64_t sequence = 0;
  std::size_t length = 0;
  // The file was made since the last flush: its folder is flushed too.
  bool folderDue = false;
  // Records not yet flushed to disk; the flush is due by `flushBy`.
  bool flushDue = false;
  SessionClock::time_point flushBy{};
  // Why the last write failed; empty while the session file is up to date.
  std::optional<std::string> failure;
  // The session files that may stand: the one this run has written, and
  // those it found at its start. The save removes these and no others.
  std::vector<std::string> filesThere;
};

// Where the session is kept and what stamps its writes: the local time a
// record names, and the moment the delay of the flush runs from.
struct SessionPlace {
  std::filesystem::path dir;
  FileOps *ops;
  std::tm moment;
  SessionClock::time_point now;
};

// Starts keeping a session from the register `now` holds, the data files'
// register; nothing is written until it changes. `filesThere` are the
// session files the start found.
void beginSession(SessionState &s, SessionRegister now, std::vector<std::string> filesThere = {});
// Starts keeping a session that carries on with the work found at the
// start, standing at `cursor`: the session file written anew with it alone,
// flushed to disk, and an earlier version's second file removed.
void carryOnSession(SessionState &s, SessionRegister part, SessionCursor cursor,
                    const SessionPlace &at, std::vector<std::string> filesThere = {});
// Whether `now` is not what the session file holds (or its last write failed).
bool sessionBehind(const SessionState &s, const SessionRegister &now);
// Whether the flush has waited past its time.
bool sessionFlushOverdue(const SessionState &s, SessionClock::time_point now);
// A change written into the session file at once, in one write of the
// record of what changed; the flush becomes due kSessionFlushDelay after it.
void keepChange(SessionState &s, SessionRegister now, SessionCursor cursor, const SessionPlace &at);
// The session file brought up to date with `now` and flushed to disk at once.
void flushSession(SessionState &s, SessionRegister now, SessionCursor cursor,
                  const SessionPlace &at);
// When the next flush is due; nothing while the file is on disk, so that an
// idle run waits for keys alone.
std::optional<SessionClock::time_point> sessionDeadline(const SessionState &s);
// After a quit, or once its save has gone through: the session file
// closed, nothing more is kept, and no write failure is left to tell. A save at
// quit that took effect (`saved`) removed the session files in its change;
// after a quit that had nothing to save (the session holds what the files
// give) they are removed here.
void endSession(SessionState &s, const std::filesystem::path &dir, FileOps &ops, bool saved);

// What a save at quit does with the session in its change: `onScreen` (the
// register when Y was pressed, the cursor at `cursor`) kept beside the set
// the save replaces, and this run's session files removed.
std::vector<FileBytes> sessionAtSave(const SessionState &s, const SessionRegister &onScreen,
                                     const SessionCursor &cursor, const SessionPlace &at);

// What an undo does with the sessions: each set takes its own with it. The
// kept one comes back as the session file, the current one (the unsaved
// work of the last run) is kept beside the set taken away.
struct UndoSessions {
  std::optional<std::string> refusal; // a session file that cannot be read
  std::string keptBytes, currentBytes;
  std::vector<FileBytes> companions;
};
UndoSessions planSessionUndo(const std::filesystem::path &dir, FileOps &ops);

// "2026-12-31 09:30", the moment a session write records.
std::string sessionMoment(const std::tm &when);

} // namespace pelkora
