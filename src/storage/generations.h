#pragma once
// One step back: a save at quit keeps the set of four files it replaces in
// kPreviousFolder, so that `pelkora --undo` can put it back, and a second
// undo can put back what the first took away. Each save at quit and each
// undo appends its record to the history. Everything one of them writes is
// a single change: after a crash at any moment the current set, the kept
// set and the history all come from before it or all from after it.

#include "register/register_data.h"
#include "storage/data_files.h"
#include "storage/durable_files.h"
#include "storage/history.h"
#include "system/file_ops.h"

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
  // For a save at quit that stopped before writing anything because these
  // data files are no longer as the run read them at its start.
  std::vector<std::string> changedOutside = {};
};

// What a run tells its save at quit, and what the save tells it back.
struct SaveTerms {
  // The stamps of the four data files as the run read them at its start.
  // With them, a file that is there with other bytes, changed by another
  // program meanwhile, stops the save before it writes anything, its name
  // in ChangeFailure::changedOutside, unless `replaceChanged`; the save that
  // goes ahead keeps the changed copy in the kept set like any other. A file
  // removed meanwhile is made again without a question.
  const std::vector<FileStamp> *readAtStart = nullptr;
  bool replaceChanged = false;
  // Set by the save: whether it changed anything in the directory.
  bool wrote = false;
};

// Writes the four data files from the register, keeps the set they replace
// as the previous one and appends the reconcile record to the history. A quit that would leave all
// four files byte for byte as they are writes nothing at all: no record, and the kept set stays the
// one the undo of the last real save needs. Each of `damaged` is kept as it was under
// .pelkora/damaged in the same change, and its `keptAs` set once the save has taken effect; so are
// the caller's `companions` (none of them either when nothing changed). With a statement, the
// record names it. The caller has finished an interrupted change before the run read the files, as
// every start does.
std::optional<ChangeFailure> saveAtQuit(const RegisterData &reg, const std::filesystem::path &dir,
                                        const std::tm &when, FileOps &ops,
                                        std::vector<DamagedFile> *damaged = nullptr,
                                        const std::vector<FileBytes> &companions = {},
                                        const StatementNote *statement = nullptr,
                                        SaveTerms *terms = nullptr);

// The line said when the program ends about a damaged file whose copy was
// kept: which file, from which line, where the copy is.
std::string damagedNote(const DamagedFile &file);

// Why every save at quit in `dir` would fail, looked for at start so that
// nobody types a month that cannot be saved: a folder where the journal
// goes, something other than a folder at .pelkora or in it, the history or
// a data file that is no regular file, cannot be written or is a link that
// is not followed. In words, for one line on stderr.
std::optional<std::string> findSaveObstacle(const std::filesystem::path &dir, FileOps &ops);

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
  // A save cut short after it took effect was finished before the plan was
  // made: the directory has changed, whatever the answer.
  bool finishedSave = false;
};

UndoPlan planUndo(const std::filesystem::path &dir, FileOps &ops);

// Swaps the two sets of a Ready plan and appends the undo record, with the
// caller's `companions`, as one change.
std::optional<ChangeFailure> undoLastSave(const UndoPlan &plan, const std::filesystem::path &dir,
                                          const std::tm &when, FileOps &ops,
                                          const std::vector<FileBytes> &companions = {});

// What a set of the four files holds, read by the data files' own rules.
SetSummary summarizeSet(const std::vector<FileBytes> &set);

} // namespace pelkora
