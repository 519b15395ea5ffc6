#pragma once
// One step back: a save at quit keeps the set of four files it replaces in
// kPreviousFolder, so that `pelkora --undo` can put it back, and a second
// undo can put back what the first took away. Each save at quit and each
// undo appends its record to the history. Everything one of them writes is
// a single change: after a crash at any moment the current set, the kept
// set and the history all come from before it or all from after it.

#include "register/register_data.h"
#include "storage/durable_files.h"
#include "storage/file_ops.h"
#include "storage/history.h"
#include "storage/session_file.h"

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pelkora {

// Why a save or an undo did not go through, in words. With `committed` it
// has taken effect all the same and only finishing it failed, which
// finishInterruptedSave (as at the next start) completes; doing it again
// instead would record it twice.
struct ChangeFailure {
  std::string words;
  bool committed = false;
};

// What a save at quit does with the session files, in the same change: the
// session as it stood when the save was confirmed is kept beside the set
// the save replaces (kKeptSessionFile), and the run's session files are
// emptied, to be removed once the save is done.
struct SessionAtSave {
  std::string snapshot;
  std::vector<std::string> emptied;
};

// Writes the four data files from the register, keeps the set they replace
// as the previous one and appends the reconcile record to the history. A
// save that leaves all four files as they were keeps the earlier previous
// set, so that quitting again after a reconciliation does not lose its
// undo. The kept set's session is `session`'s snapshot, or none.
std::optional<ChangeFailure> saveAtQuit(const RegisterData &reg, const std::filesystem::path &dir,
                                        const std::tm &when, FileOps &ops,
                                        const SessionAtSave &session = {});

// Completes a save or undo that failed after taking effect. What still
// stops it, as a failure of a change that has taken effect.
std::optional<ChangeFailure> finishChange(const std::filesystem::path &dir, FileOps &ops);

// What an undo would do, looked at after an interrupted save was finished.
struct UndoPlan {
  enum class Status { Ready, NothingToUndo, Failed };
  Status status = Status::Failed;
  std::string why;                 // for NothingToUndo and Failed, in words
  std::vector<FileBytes> current;  // the four files as they are
  std::vector<FileBytes> previous; // the four kept, under the same names
  SetSummary now, after;
  // The session kept with each set: the one the undo puts back as the
  // session file, and the session file's own, kept with the set taken
  // away. Empty for none.
  std::string keptSession, currentSession;
  bool keptSessionExists = false;
  // The session files there are, emptied by the undo unless it puts the
  // kept session there.
  std::vector<std::string> sessionFiles;
};

UndoPlan planUndo(const std::filesystem::path &dir, FileOps &ops);

// Swaps the two sets of a Ready plan, each with its session, and appends
// the undo record, as one change.
std::optional<ChangeFailure> undoLastSave(const UndoPlan &plan, const std::filesystem::path &dir,
                                          const std::tm &when, FileOps &ops);

// What a set of the four files holds, read by the data files' own rules.
SetSummary summarizeSet(const std::vector<FileBytes> &set);

} // namespace pelkora
