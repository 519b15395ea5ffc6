#include "storage/generations.h"

#include "register/amount.h"
#include "storage/data_files.h"
#include "storage/own_files.h"
#include "storage/save_checks.h"
#include "storage/whole_files.h"

#include <algorithm>
#include <cerrno>
#include <utility>

namespace pelkora {

namespace {

constexpr const char *kDamagedFolder = ".pelkora/damaged";

FileBytes historyRecord(std::string record) {
  return {kHistoryFile, std::move(record), FileChange::Append, Links::FollowedWhenOwned};
}

// Where the copy of a damaged file goes: its name and the moment of the
// save, with a number after it should that name be taken already. A name
// that cannot be looked at for a failing call is no reason to pass over
// it: the save stops with that failure instead.
std::optional<FileError> damagedCopyName(const std::filesystem::path &dir, const std::string &name,
                                         const std::tm &when, FileOps &ops, std::string &copy) {
  char stamp[32];
  if (std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M%S", &when) == 0)
    stamp[0] = '\0';
  const std::string base = std::string(kDamagedFolder) + "/" + name + "." + stamp;
  copy = base;
  for (int n = 2; n < 100; ++n) {
    // With a limit of 0 bytes any file there is refused as too large: taken.
    const FileRead there = readWholeFile(dir, copy, 0, ops);
    if (there.status == ReadStatus::Missing)
      break;
    if (there.status == ReadStatus::Refused && there.error.isSystemError())
      return there.error;
    copy = base + "-" + std::to_string(n);
  }
  return std::nullopt;
}

struct SetRead {
  std::vector<FileBytes> files;
  std::vector<std::string> missing;
  std::vector<FileStamp> stamps;
  std::optional<FileError> error;
};

// The four files of the set under `folder` (the current set for none). A
// missing one stands as the file a first run would make, which is what the
// next start would create in its place.
SetRead readSet(const std::filesystem::path &dir, std::string_view folder, FileOps &ops) {
  SetRead set;
  const std::vector<std::string> names = registerFileNames(folder);
  const std::vector<FileBytes> fresh = registerFiles(startRegister());
  const Links links = folder.empty() ? Links::FollowedWhenOwned : Links::NeverFollowed;
  std::vector<FileRead> reads = readWholeFiles(dir, names, kMaxDataFileBytes, ops, links);
  for (std::size_t i = 0; i < names.size(); ++i) {
    FileRead &read = reads[i];
    if (read.status == ReadStatus::Refused) {
      set.error = read.error;
      return set;
    }
    set.stamps.push_back(stampOf(read));
    if (read.status == ReadStatus::Missing) {
      set.missing.push_back(fresh[i].name);
      read.bytes = fresh[i].bytes;
    }
    set.files.push_back(fresh[i]);
    set.files.back().bytes = std::move(read.bytes);
  }
  return set;
}

// `set`'s files under the previous folder's names. With `present`, those of
// the set that stand in the directory, each kept as that very file.
void addAsPrevious(std::vector<FileBytes> &files, const std::vector<FileBytes> &set,
                   const std::vector<FileStamp> *present = nullptr) {
  const std::vector<std::string> names = registerFileNames(kPreviousFolder);
  for (std::size_t i = 0; i < set.size(); ++i) {
    files.push_back({names[i], set[i].bytes});
    if (present && (*present)[i].present)
      files.back().sameAs = set[i].name;
  }
}

std::string joined(const std::vector<std::string> &names) {
  std::string text;
  for (const std::string &name : names)
    text += (text.empty() ? "" : ", ") + name;
  return text;
}

// The data files of `now` that are no longer as `atStart` stamps them: their
// bytes, which the save would replace, are another program's. One removed
// meanwhile loses nothing by the save, which makes it again.
std::vector<std::string> changedSince(const std::vector<FileStamp> &atStart, const SetRead &now) {
  std::vector<std::string> changed;
  for (std::size_t i = 0; i < now.files.size() && i < atStart.size(); ++i)
    if (now.stamps[i].present && now.stamps[i] != atStart[i])
      changed.push_back(now.files[i].name);
  return changed;
}

// "Checks.dta was changed", "Checks.dta and Atm.dta were changed", ...
std::string changedWords(const std::vector<std::string> &names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i)
    text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
  return text + (names.size() == 1 ? " was" : " were") +
         " changed by another program since the start";
}

// Whether a save was refused only because a folder of the program's it
// writes into is not there yet.
bool isOwnFolderMissing(const FileError &error, bool keepsCopies) {
  return error.errorNumber == ENOENT &&
         (error.file == ".pelkora" || error.file == kPreviousFolder ||
          (keepsCopies && error.file == kDamagedFolder));
}

// With terms that ask for it, the refusal of a save over data files another
// program changed since the start.
std::optional<ChangeFailure> refusalOfChanged(const SaveTerms *terms, const SetRead &replaced) {
  if (!terms || !terms->readAtStart || terms->replaceChanged)
    return std::nullopt;
  std::vector<std::string> changed = changedSince(*terms->readAtStart, replaced);
  if (changed.empty())
    return std::nullopt;
  return ChangeFailure{changedWords(changed), false, std::move(changed)};
}

// The copies of the damaged files, added to `change` under the names in
// `copies`.
std::optional<FileError> addDamagedCopies(const std::filesystem::path &dir,
                                          const std::vector<DamagedFile> &damaged,
                                          const std::tm &when, FileOps &ops,
                                          std::vector<FileBytes> &change,
                                          std::vector<std::string> &copies) {
  for (const DamagedFile &file : damaged) {
    std::string copy;
    if (const auto error = damagedCopyName(dir, file.name, when, ops, copy))
      return error;
    copies.push_back(copy);
    change.push_back({copies.back(), file.bytes});
  }
  return std::nullopt;
}

// The folders of the program's that the first save here, or the first to
// keep a damaged file's copy, writes into. A save refused must leave the
// directory as it was, so before a folder is made for it, every file is
// looked at as the save itself will.
std::optional<FileError> makeOwnFolders(int dataDir, const std::filesystem::path &dir,
                                        const std::vector<FileBytes> &change, bool keepsCopies,
                                        FileOps &ops) {
  if (auto obstacle = checkPlaces(dataDir, change, ops))
    return obstacle;
  if (auto made = makeFolders(dir, kPreviousFolder, ops))
    return made;
  if (keepsCopies)
    return makeFolders(dir, kDamagedFolder, ops);
  return std::nullopt;
}

// Whether the set kept before the last save cannot be put back; then why,
// in `plan`.
bool refusesKeptSet(const SetRead &kept, UndoPlan &plan) {
  if (kept.error) {
    plan.why = describe(*kept.error);
    return true;
  }
  if (kept.missing.size() == kept.files.size()) {
    plan.status = UndoPlan::Status::NothingToUndo;
    plan.why = "nothing to undo: no earlier set is kept in this directory";
    return true;
  }
  if (!kept.missing.empty()) {
    plan.why = std::string("the set kept in ") + kPreviousFolder +
               " is not whole (missing: " + joined(kept.missing) + ")";
    return true;
  }
  return false;
}

} // namespace

SetSummary summarizeSet(const std::vector<FileBytes> &set) {
  RegisterData reg = startRegister();
  readChecksFile(set.at(0).bytes, reg);
  readAtmFile(set.at(1).bytes, reg);
  readDepositFile(set.at(2).bytes, reg);
  SetSummary summary;
  // Line 2 of the checks file: the statement balance of the save that wrote it.
  const bool blank = reg.previousBalance.find_first_not_of(' ') == std::string::npos;
  summary.statementBalance = blank ? "none" : plainAmount(amountValue(reg.previousBalance));
  summary.checks = reg.checkCount + static_cast<int>(reg.extraCheckLines.size());
  summary.atmEntries = reg.atmCount + static_cast<int>(reg.extraAtmLines.size());
  summary.deposits = reg.depositCount + static_cast<int>(reg.extraDepositLines.size());
  return summary;
}

std::optional<ChangeFailure> saveAtQuit(const RegisterData &reg, const std::filesystem::path &dir,
                                        const std::tm &when, FileOps &ops,
                                        std::vector<DamagedFile> *damaged,
                                        const std::vector<FileBytes> &companions,
                                        const StatementNote *statement, SaveTerms *terms) {
  const SetRead replaced = readSet(dir, {}, ops);
  if (replaced.error)
    return ChangeFailure{describe(*replaced.error)};

  const std::vector<FileBytes> files = registerFiles(reg);
  // A look at the month that changed nothing: no file is touched and the
  // history gets no record, so the undo still reaches the last real save.
  if (files == replaced.files && replaced.missing.empty())
    return std::nullopt;
  if (auto refused = refusalOfChanged(terms, replaced))
    return refused;
  std::vector<FileBytes> change = files;
  addAsPrevious(change, replaced.files, &replaced.stamps);
  change.insert(change.end(), companions.begin(), companions.end());
  change.push_back(historyRecord(reconcileRecord(reg, when, statement)));
  const bool keepsCopies = damaged && !damaged->empty();
  std::vector<std::string> copies;
  if (keepsCopies)
    if (const auto error = addDamagedCopies(dir, *damaged, when, ops, change, copies))
      return ChangeFailure{describe(*error)};
  auto error = replaceFiles(dir, change, ops);
  if (error && !error->committed && isOwnFolderMissing(*error, keepsCopies)) {
    // The first save here, or the first to keep a damaged file's copy.
    const Fd dataDir = openDataDir(dir, ops);
    if (!dataDir.valid())
      return ChangeFailure{describe(systemError(dataDirName(dir), errno))};
    if (const auto refused = makeOwnFolders(dataDir.get(), dir, change, keepsCopies, ops))
      return ChangeFailure{describe(*refused)};
    error = replaceFiles(dir, change, ops);
  }
  if (terms)
    terms->wrote = !error || error->committed;
  if (error && !error->committed)
    return ChangeFailure{describe(*error)};
  for (std::size_t i = 0; i < copies.size(); ++i)
    (*damaged)[i].keptAs = copies[i];
  if (error)
    return ChangeFailure{describe(*error), true};
  return std::nullopt;
}

std::string damagedNote(const DamagedFile &file) {
  return file.name + " was damaged from line " + std::to_string(file.line) +
         " on and could not be read whole; the file as it was is kept in " + file.keptAs;
}

std::optional<std::string> findSaveObstacle(const std::filesystem::path &dir, FileOps &ops) {
  const Fd dataDir = openDataDir(dir, ops);
  std::optional<FileError> error;
  if (!dataDir.valid())
    error = systemError(dataDirName(dir), errno);
  if (!error)
    error = checkJournalPlace(dataDir.get(), ops);
  for (const char *folder : {kPreviousFolder, kDamagedFolder})
    if (!error)
      error = checkFolderPlace(dataDir.get(), folder, ops);
  const std::vector<FileBytes> dataFiles = registerFiles(startRegister());
  std::vector<FileBytes> places = dataFiles;
  addAsPrevious(places, dataFiles);
  places.push_back(historyRecord({}));
  if (!error)
    error = checkPlaces(dataDir.get(), places, ops);
  if (!error)
    return std::nullopt;
  return "every save here would fail: " + describe(*error) +
         "; move it out of the way and start again";
}

UndoPlan planUndo(const std::filesystem::path &dir, FileOps &ops) {
  UndoPlan plan;
  if (const auto error = finishInterruptedSave(dir, savedFileNames(), ops, &plan.finishedSave)) {
    plan.why = "cannot finish the save that was interrupted: " + describe(*error);
    return plan;
  }
  SetRead kept = readSet(dir, kPreviousFolder, ops);
  if (refusesKeptSet(kept, plan))
    return plan;
  SetRead current = readSet(dir, {}, ops);
  if (current.error) {
    plan.why = describe(*current.error);
    return plan;
  }
  if (current.files == kept.files) {
    plan.status = UndoPlan::Status::NothingToUndo;
    plan.why = "nothing to undo: the kept set is the same as the current one";
    return plan;
  }
  plan.status = UndoPlan::Status::Ready;
  plan.now = summarizeSet(current.files);
  plan.after = summarizeSet(kept.files);
  plan.current = std::move(current.files);
  plan.previous = std::move(kept.files);
  return plan;
}

std::optional<ChangeFailure> undoLastSave(const UndoPlan &plan, const std::filesystem::path &dir,
                                          const std::tm &when, FileOps &ops,
                                          const std::vector<FileBytes> &companions) {
  if (plan.status != UndoPlan::Status::Ready)
    return ChangeFailure{plan.why};
  std::vector<FileBytes> files = plan.previous;
  addAsPrevious(files, plan.current);
  files.insert(files.end(), companions.begin(), companions.end());
  files.push_back(historyRecord(undoRecord(plan.now, plan.after, when)));
  if (const auto error = replaceFiles(dir, files, ops))
    return ChangeFailure{describe(*error), error->committed};
  return std::nullopt;
}

std::optional<ChangeFailure> finishChange(const std::filesystem::path &dir, FileOps &ops) {
  if (const auto error = finishInterruptedSave(dir, savedFileNames(), ops))
    return ChangeFailure{describe(*error), true};
  return std::nullopt;
}

} // namespace pelkora
