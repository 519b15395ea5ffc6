#pragma once
// Keeping the session file of a run up to date as the register changes, and
// the session's part in a save at quit and in an undo.

#include "session/session_file.h"
#include "storage/generations.h"

#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pelkora {

// How long a change may stay in the latest file before it is flushed to
// disk: what a power cut may lose.
inline constexpr std::chrono::seconds kSessionFlushDelay{2};

using SessionClock = std::chrono::steady_clock;

// How far the session file of a run has got; held in the run's context.
struct SessionState {
  // This run keeps a session file (the program does; a test may not).
  bool kept = false;
  // What the session file holds, or what the run started from before the
  // first change.
  SessionRegister written;
  std::uint64_t sequence = 0;
  // The text last written to the latest file, which the flush writes again.
  std::string latestText;
  // The latest file is ahead of the flushed one, which is due by `flushBy`.
  bool flushDue = false;
  SessionClock::time_point flushBy{};
  // Why the last write failed; empty while the session file is up to date.
  std::optional<std::string> failure;
  // The session files that may stand: those this run has written, and
  // those it found at its start. The save removes these and no others.
  std::vector<std::string> filesThere;
};

// Where the session is kept and what stamps its writes.
struct SessionPlace {
  std::filesystem::path dir;
  FileOps *ops;
  std::tm moment;
};

// Starts keeping a session from the register `now` holds. A recovered
// session goes on from the `sequence` of the file it came from; `filesThere`
// are the session files the start found.
void beginSession(SessionState &s, SessionRegister now, std::uint64_t sequence,
                  std::vector<std::string> filesThere = {});
// After beginSession, for a run that carried on from `text`, a session the
// flushed file does not hold (found only in the latest file, which a power
// cut may take): its flush is due as after a change.
void flushCarriedOnLater(SessionState &s, std::string text);
// Whether `now` is not what the session file holds (or its last write failed).
bool sessionBehind(const SessionState &s, const SessionRegister &now);
// Whether the flush has waited past its time, so keepChange would do it now.
bool sessionFlushOverdue(const SessionState &s);
// A change into the latest file at once; a flush that is due is made.
void keepChange(SessionState &s, SessionRegister now, const SessionPlace &at);
// The flushed session file brought up to date with `now` at once.
void flushSession(SessionState &s, SessionRegister now, const SessionPlace &at);
// When the next flush is due; nothing while the files are up to date, so
// that an idle run waits for keys alone.
std::optional<SessionClock::time_point> sessionDeadline(const SessionState &s);
// After a quit: nothing more is kept. A save at quit that took effect
// (`saved`) removed the session files in its change; after a quit that had
// nothing to save (the session holds what the files give) they are removed
// here.
void endSession(SessionState &s, const std::filesystem::path &dir, FileOps &ops, bool saved);

// What a save at quit does with the session in its change: `onScreen` (the
// register when Y was pressed) kept beside the set the save replaces, and
// this run's session files removed.
std::vector<FileBytes> sessionAtSave(const SessionState &s, const SessionRegister &onScreen,
                                     const SessionPlace &at);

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
