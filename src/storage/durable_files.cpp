#include "storage/durable_files.h"

#include "storage/checksum.h"
#include "storage/journal.h"
#include "storage/own_files.h"
#include "storage/save_checks.h"
#include "storage/whole_files.h"
#include "system/descriptor.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace pelkora {

// How a set of files is changed as one
// ------------------------------------
// The old files are never written into. Each new file is written under a
// temporary name beside the file it replaces (beside the link's target when
// the file is a symbolic link, so the link stays a link), and the set is
// switched over only once every new file is on disk. Each wait for the disk
// costs about as much as the whole rest of a save, so a change waits three
// times, however many files it holds:
//
//   1. Each file is checked first (save_checks.cpp), so that nothing known
//      in advance can stop step 3: a file appended to opens for appending
//      (and stays open for it), a file replaced is not immutable, links
//      lead only to the account owner's files. Then, for each file
//      replaced, ".NAME.pelkora-new" is created with O_CREAT|O_EXCL|
//      O_NOFOLLOW (whatever stands at that name is never used or followed),
//      given the old file's mode (0600 for a new file) and written. A kept
//      copy of a file the change replaces is no copy but that file under a
//      second name, made with link(2): nothing to write or flush, and the
//      rename that replaces the file frees nothing. Then the journal's
//      temporary ".pelkora-journal.new", which lists what the
//      change does to each file and ends with a count and a checksum
//      (journal.h). All of it is flushed in one wait: syncfs where every
//      folder of the change is on the data directory's file system, else
//      each file and each folder on its own.
//   2. Commit: the journal is renamed to ".pelkora-journal", never over one
//      standing there, and the data directory is flushed. That rename is the
//      moment the change happens.
//   3. Each temporary is renamed over its file; a file appended to (the
//      history) gets its bytes at its end through the descriptor opened in
//      step 1, and the journal holds them with the file's length before, so
//      a run stopped half-way cuts the file back there and writes them again
//      whole; a file removed (the session's) is removed. Then all of it is
//      flushed in one wait again, as in step 1.
//   4. The journal is removed. Its removal is left to reach the disk with
//      whatever comes next: a journal that comes back after a power cut
//      lists a change that is complete, which finishing again leaves as it
//      is, and it puts a temporary in place only if that holds the bytes it
//      lists, so it never takes a later change's temporaries for its own.
//
// finishInterruptedSave runs at every start before anything is read:
//   - a journal that reads back whole, with every file it replaces found
//     either in its temporary or already in place: step 3 for what is not
//     done yet, then step 4 (roll forward);
//   - otherwise (no journal, or one that never reached its final name whole,
//     which only an atomic rename gives it): the temporaries and the
//     journal's own temporary are removed (roll back). Nothing is appended
//     or removed before the commit, so a rolled-back change has done
//     nothing else.
// A journal of version 1, left by an earlier Pelkora, reached its name only
// once its temporaries were on disk: it is rolled forward by its own rules.
// Both are idempotent, so a crash during recovery is recovered the same way.
// A failure before step 2 removes the temporaries and leaves the old set.
// A failure after it leaves the journal, and the next start (or the
// finishing the quit offers) completes the change.

namespace {

constexpr int kNewFileFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
constexpr int kReadFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

// Whom a file just made is given to.
struct Owner {
  uid_t uid;
  gid_t gid;
};

// Who makes the files: a file made is theirs without a word.
Owner runner() {
  return {::geteuid(), ::getegid()};
}

// Makes `temp` in `dirFd` with exactly `bytes`, flushed to disk with
// `flush`. The exclusive create never uses what stands at the name: a
// leftover there fails with EEXIST, for the caller to deal with. Errors are
// `file`'s, the file the temporary stands for.
std::optional<FileError> writeTempFile(FileOps &ops, int dirFd, const std::string &temp,
                                       const std::string &file, std::string_view bytes, mode_t mode,
                                       const Owner *owner, bool flush,
                                       const Owner &self = runner()) {
  Fd fd(ops, ops.openAt(dirFd, temp.c_str(), kNewFileFlags, 0600));
  if (!fd.valid())
    return systemError(file, errno);
  // Ownership first: a change of owner may clear mode bits. Keeping the
  // owner is a courtesy that only a privileged run can always pay.
  if (owner && (owner->uid != self.uid || owner->gid != self.gid))
    ops.fchown(fd.get(), owner->uid, owner->gid);
  if (ops.fchmod(fd.get(), mode) != 0 || !writeAll(ops, fd.get(), bytes) ||
      (flush && ops.fsync(fd.get()) != 0) || !fd.closeNow()) {
    const int code = errno;
    ops.unlinkAt(dirFd, temp.c_str(), 0);
    return systemError(file, code);
  }
  return std::nullopt;
}

// writeTempFile where the temporary's name is the program's to clear: a
// leftover there, whatever it is, is removed and the file made once more.
std::optional<FileError> writeClearingTemp(FileOps &ops, int dirFd, const std::string &temp,
                                           const std::string &file, std::string_view bytes,
                                           const Owner *owner, bool flush) {
  auto error = writeTempFile(ops, dirFd, temp, file, bytes, 0600, owner, flush);
  if (error && error->errorNumber == EEXIST) {
    if (!clearName(ops, dirFd, temp))
      return systemError(file, errno);
    error = writeTempFile(ops, dirFd, temp, file, bytes, 0600, owner, flush);
  }
  return error;
}

// One file of the set being changed.
struct Target {
  std::string name;
  FileChange change = FileChange::Replace;
  const std::string *bytes = nullptr;
  const std::string *sameAs = nullptr;
  Place place;
  bool tempMade = false;
  // A file appended to, opened for appending by its check.
  Fd appendTo;

  const Location &where() const { return place.where; }
  int dir() const { return place.dir.get(); }
  bool exists() const { return place.exists; }
  const struct stat &old() const { return place.info; }
};

bool sameFolder(const Place &a, const Place &b) {
  return a.dirInfo.st_dev == b.dirInfo.st_dev && a.dirInfo.st_ino == b.dirInfo.st_ino;
}

// A file to remove: its folder and what stands there. Nothing standing (or
// no folder) leaves it out of the change; a folder standing there is no
// part of anything the program keeps and is cleared at once.
std::optional<FileError> openRemoval(int dataDir, const std::string &name, FileOps &ops,
                                     Place &place) {
  place.where = splitPath(name);
  if (!isUsableName(place.where.base) || place.where.dir.front() == '/')
    return systemError(name, EINVAL);
  if (auto error = openOwnFolder(dataDir, place.where.dir, ops, place.dir)) {
    place.dir = Fd();
    return error->errorNumber == ENOENT ? std::nullopt : error;
  }
  if (ops.fstat(place.dir.get(), &place.dirInfo) != 0)
    return systemError(name, errno);
  if (ops.fstatAt(place.dir.get(), place.where.base.c_str(), &place.info, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? std::nullopt : std::optional(systemError(name, errno));
  if (S_ISDIR(place.info.st_mode)) {
    if (!clearName(ops, place.dir.get(), place.where.base))
      return systemError(name, errno);
    return std::nullopt;
  }
  place.exists = true;
  return std::nullopt;
}

// Opens the place of every name by its rule for links. Refuses a set where
// an existing file is not a regular file (renaming over a directory or
// device cannot be part of the change) or where two names lead to the same
// file (their temporaries would collide).
std::optional<FileError> openTargets(int dataDir, const std::vector<FileBytes> &files,
                                     const Account &account, FileOps &ops,
                                     std::vector<Target> &targets) {
  targets.reserve(files.size());
  for (const FileBytes &file : files) {
    Target target;
    target.name = file.name;
    target.change = file.change;
    target.bytes = &file.bytes;
    target.sameAs = &file.sameAs;
    if (file.change == FileChange::Remove) {
      if (auto error = openRemoval(dataDir, file.name, ops, target.place))
        return error;
      if (target.exists())
        targets.push_back(std::move(target));
      continue;
    }
    if (auto error = openPlace(dataDir, file.name, file.links, account, ops, target.place))
      return error;
    for (const Target &other : targets)
      if (sameFolder(other.place, target.place) && other.where().base == target.where().base)
        return fileProblem(file.name, "the same file as " + other.name);
    if (target.exists() && !S_ISREG(target.old().st_mode))
      return fileProblem(file.name, "not a regular file");
    targets.push_back(std::move(target));
  }
  return std::nullopt;
}

// Whether every folder of the change is on the file system of the data
// directory, whose one flush then makes all of it durable.
bool onOneFileSystem(const struct stat &dataDir, const std::vector<Target> &targets) {
  return std::all_of(targets.begin(), targets.end(), [&](const Target &target) {
    return target.place.dirInfo.st_dev == dataDir.st_dev;
  });
}

void removeTemps(FileOps &ops, std::vector<Target> &targets) {
  for (Target &target : targets)
    if (std::exchange(target.tempMade, false))
      ops.unlinkAt(target.dir(), target.where().tempBase().c_str(), 0);
}

// What the change does, as its journal lists it.
std::vector<JournalEntry> journalEntries(const std::vector<Target> &targets) {
  std::vector<JournalEntry> entries;
  for (const Target &target : targets) {
    JournalEntry entry;
    switch (target.change) {
    case FileChange::Replace:
      entry = putEntry(target.where().path(), *target.bytes);
      break;
    case FileChange::Append:
      entry.step = JournalStep::Append;
      entry.path = target.where().path();
      entry.appendAt = target.exists() ? static_cast<std::uint64_t>(target.old().st_size) : 0;
      entry.bytes = *target.bytes;
      break;
    case FileChange::Remove:
      entry.step = JournalStep::Remove;
      entry.path = target.where().path();
      break;
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

// Makes `target`'s temporary a second name of the file of `targets` that
// holds its bytes, where there is one: no bytes to write, and none to flush
// beyond what that file holds already. False where it cannot be linked
// (errno set), true with `linked` false where it is to be written instead:
// another file system, one without links, or no right to link the file.
bool linkTemp(FileOps &ops, const std::vector<Target> &targets, const Target &target,
              bool &linked) {
  linked = false;
  const auto source = std::find_if(targets.begin(), targets.end(), [&](const Target &other) {
    return !target.sameAs->empty() && other.name == *target.sameAs &&
           other.change == FileChange::Replace && other.exists();
  });
  if (source == targets.end())
    return true;
  if (ops.linkAt(source->dir(), source->where().base.c_str(), target.dir(),
                 target.where().tempBase().c_str()) == 0) {
    linked = true;
    return true;
  }
  return errno == EXDEV || errno == EPERM || errno == EMLINK || errno == EOPNOTSUPP;
}

// Step 1 of the design above, the checks done: every temporary and the
// journal's written, each flushed at once with `flushEach` (where a file
// system does not hold the whole change, and then no temporary is linked);
// on a failure, none left.
std::optional<FileError> writeTemps(FileOps &ops, int dataDir, std::vector<Target> &targets,
                                    const std::string &journal, const Account &account,
                                    bool flushEach) {
  const auto fail = [&](FileError error) {
    removeTemps(ops, targets);
    return std::optional(std::move(error));
  };
  const Owner self = runner();
  for (Target &target : targets) {
    if (target.change != FileChange::Replace)
      continue;
    bool linked = false;
    if (!flushEach && !linkTemp(ops, targets, target, linked))
      return fail(systemError(target.name, errno));
    if (!linked) {
      const bool keepsOld = target.exists();
      const mode_t mode = keepsOld ? target.old().st_mode & 07777 : 0600;
      const Owner owner = keepsOld ? Owner{target.old().st_uid, target.old().st_gid}
                                   : Owner{account.uid, account.gid};
      if (auto error = writeTempFile(
              ops, target.dir(), target.where().tempBase(), target.name, *target.bytes, mode,
              keepsOld || account.giveAway ? &owner : nullptr, flushEach, self))
        return fail(*error);
    }
    target.tempMade = true;
  }
  const Owner owner{account.uid, account.gid};
  if (auto error = writeTempFile(ops, dataDir, kJournalTemp, kJournal, journal, 0600,
                                 account.giveAway ? &owner : nullptr, flushEach))
    return fail(*error);
  return std::nullopt;
}

// The flush of step 1 (`committed` false) or of step 3: the file system of
// the data directory at once, or each folder that took a new name, and the
// data directory, on its own, the files having been flushed as they were
// written.
bool flushChange(FileOps &ops, int dataDir, const struct stat &dataDirInfo,
                 const std::vector<Target> &targets, bool oneFileSystem, bool committed) {
  if (oneFileSystem)
    return ops.syncFileSystem(dataDir) == 0;
  // Before the commit only the temporaries are new; after it, a folder
  // where a file was removed, or made by an append, has changed too.
  std::vector<const Target *> changed;
  for (const Target &target : targets) {
    const bool named = target.change == FileChange::Replace ||
                       (committed && (target.change == FileChange::Remove || !target.exists()));
    const bool seen = std::any_of(changed.begin(), changed.end(), [&](const Target *other) {
      return sameFolder(other->place, target.place);
    });
    if (named && !seen)
      changed.push_back(&target);
  }
  bool dataDirFlushed = false;
  for (const Target *target : changed) {
    if (!syncDirectory(ops, target->dir()))
      return false;
    dataDirFlushed |= target->place.dirInfo.st_dev == dataDirInfo.st_dev &&
                      target->place.dirInfo.st_ino == dataDirInfo.st_ino;
  }
  return dataDirFlushed || syncDirectory(ops, dataDir);
}

// Step 2 of the design above. `committed` tells whether the journal reached
// its final name, after which the temporaries must stay for the roll forward.
// The rename never replaces a journal standing there: that would lose a
// committed change no start has finished; `inTheWay` tells so.
std::optional<FileError> commitJournal(FileOps &ops, int dataDir, bool &committed, bool &inTheWay) {
  committed = false;
  if (ops.renameNoReplace(dataDir, kJournalTemp, dataDir, kJournal) != 0) {
    const int code = errno;
    inTheWay = code == EEXIST;
    ops.unlinkAt(dataDir, kJournalTemp, 0);
    return systemError(kJournal, code);
  }
  committed = true;
  if (!syncDirectory(ops, dataDir))
    return systemError(kJournal, errno);
  return std::nullopt;
}

// Removes whatever stands at `base`; nothing there is no failure.
std::optional<FileError> removeName(FileOps &ops, int dirFd, const Location &where) {
  if (!clearName(ops, dirFd, where.base))
    return systemError(where.path(), errno);
  return std::nullopt;
}

// Cuts `file` back to `at` where it is longer, and writes `bytes` at its end
// (opened for appending, it takes them there), flushed with `flush`. A file
// longer than `at` holds this change's bytes, whole or in part, from a run
// stopped while appending, and gets them again whole; one shorter was cut
// by hand meanwhile, and gets them at its end rather than after a gap.
std::optional<FileError> appendAfter(FileOps &ops, Fd &file, const Location &where,
                                     std::uint64_t at, std::string_view bytes, bool flush) {
  struct stat info;
  if (ops.fstat(file.get(), &info) != 0)
    return systemError(where.path(), errno);
  if (!S_ISREG(info.st_mode))
    return fileProblem(where.path(), "not a regular file");
  if (static_cast<std::uint64_t>(info.st_size) > at &&
      ops.ftruncate(file.get(), static_cast<off_t>(at)) != 0)
    return systemError(where.path(), errno);
  if (!writeAll(ops, file.get(), bytes) || (flush && ops.dataSync(file.get()) != 0) ||
      !file.closeNow())
    return systemError(where.path(), errno);
  return std::nullopt;
}

Fd openForAppend(FileOps &ops, int dataDir, int dirFd, const std::string &base);

// Step 3 of the design above for the targets of a change that has just
// committed: their folders are open, and a file appended to that exists.
std::optional<FileError> putInPlace(FileOps &ops, int dataDir, std::vector<Target> &targets,
                                    bool flushEach) {
  for (Target &target : targets) {
    switch (target.change) {
    case FileChange::Replace:
      if (ops.renameAt(target.dir(), target.where().tempBase().c_str(), target.dir(),
                       target.where().base.c_str()) != 0)
        // The whole path: the same name stands in the account and in its
        // kept set.
        return systemError(target.where().path(), errno);
      target.tempMade = false;
      break;
    case FileChange::Append: {
      const std::uint64_t at =
          target.exists() ? static_cast<std::uint64_t>(target.old().st_size) : 0;
      if (!target.appendTo.valid())
        target.appendTo = openForAppend(ops, dataDir, target.dir(), target.where().base);
      if (!target.appendTo.valid())
        return systemError(target.where().path(), errno);
      if (auto error =
              appendAfter(ops, target.appendTo, target.where(), at, *target.bytes, flushEach))
        return error;
      break;
    }
    case FileChange::Remove:
      if (auto error = removeName(ops, target.dir(), target.where()))
        return error;
      break;
    }
  }
  return std::nullopt;
}

// The file appended to, opened for appending. Removed by hand since the
// commit, it is made again, mode 0600 and the account owner's.
Fd openForAppend(FileOps &ops, int dataDir, int dirFd, const std::string &base) {
  constexpr int kFlags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  Fd file(ops, ops.openAt(dirFd, base.c_str(), kFlags, 0));
  if (file.valid() || errno != ENOENT)
    return file;
  file = Fd(ops, ops.openAt(dirFd, base.c_str(), kFlags | O_CREAT | O_EXCL, 0600));
  Account account{};
  if (file.valid() && (ops.fchmod(file.get(), 0600) != 0 || accountOf(dataDir, ops, account)))
    return Fd(ops, -1);
  if (file.valid())
    giveToAccount(ops, file.get(), account);
  return file;
}

// A folder of the files a journal lists, opened once for all of them.
struct JournalFolder {
  std::string path;
  Fd fd;
};

// The folder of `where` among `folders`, opened and added when it is new.
std::optional<FileError> folderOf(int dataDir, const JournalEntry &entry, const Location &where,
                                  FileOps &ops, std::vector<JournalFolder> &folders, int &out) {
  auto folder = std::find_if(folders.begin(), folders.end(),
                             [&](const JournalFolder &f) { return f.path == where.dir; });
  if (folder == folders.end()) {
    Fd dir(ops, ops.openAt(dataDir, where.dir.c_str(), kFolderFlags, 0));
    if (!dir.valid())
      return systemError(entry.path, errno);
    folders.push_back({where.dir, std::move(dir)});
    folder = folders.end() - 1;
  }
  out = folder->fd.get();
  return std::nullopt;
}

// Whether the file `base` of `dirFd` holds exactly `size` bytes of checksum
// `sum`; false for a file that is missing or cannot be read.
bool holdsBytes(FileOps &ops, int dirFd, const std::string &base, std::uint64_t size,
                std::uint64_t sum) {
  const Fd fd(ops, ops.openAt(dirFd, base.c_str(), kReadFlags, 0));
  struct stat info;
  if (!fd.valid() || ops.fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
      static_cast<std::uint64_t>(info.st_size) != size)
    return false;
  std::string bytes;
  return readAll(ops, fd.get(), static_cast<std::size_t>(size), bytes,
                 static_cast<std::size_t>(size)) &&
         checksum(bytes) == sum;
}

// What finishing a journal's change does with one of its files.
enum class Pending { Nothing, Rename, Append, Remove };

// What is left to do for each entry of a journal whose change was
// committed; nothing for one that does not hold together (a file replaced
// found neither in its temporary nor in place): that journal is no commit
// of these files, and is rolled back.
std::optional<FileError> pendingSteps(int dataDir, const std::vector<JournalEntry> &entries,
                                      FileOps &ops, std::vector<JournalFolder> &folders,
                                      std::optional<std::vector<Pending>> &out) {
  out.reset();
  std::vector<Pending> pending;
  for (const JournalEntry &entry : entries) {
    const Location where = splitPath(entry.path);
    int dir = -1;
    if (auto error = folderOf(dataDir, entry, where, ops, folders, dir))
      return error;
    switch (entry.step) {
    case JournalStep::Put:
      if (holdsBytes(ops, dir, where.tempBase(), entry.size, entry.sum))
        pending.push_back(Pending::Rename);
      else if (holdsBytes(ops, dir, where.base, entry.size, entry.sum))
        pending.push_back(Pending::Nothing);
      else
        return std::nullopt;
      break;
    case JournalStep::PutTemp:
      pending.push_back(Pending::Rename);
      break;
    case JournalStep::Append:
    case JournalStep::AppendTemp:
      pending.push_back(Pending::Append);
      break;
    case JournalStep::Remove:
      pending.push_back(Pending::Remove);
      break;
    }
  }
  out = std::move(pending);
  return std::nullopt;
}

// Step 3 for a file appended to, as a journal lists it; a version 1 step
// takes the bytes from its temporary, and without one was done already.
std::optional<FileError> appendAgain(FileOps &ops, int dataDir, int dir, const JournalEntry &entry,
                                     const Location &where) {
  std::string fromTemp;
  const std::string temp = where.tempBase();
  if (entry.step == JournalStep::AppendTemp) {
    const Fd source(ops, ops.openAt(dir, temp.c_str(), kReadFlags, 0));
    if (!source.valid())
      return errno == ENOENT ? std::nullopt : std::optional(systemError(entry.path, errno));
    if (!readAll(ops, source.get(), kMaxDataFileBytes, fromTemp))
      return systemError(entry.path, errno);
  }
  Fd file = openForAppend(ops, dataDir, dir, where.base);
  if (!file.valid())
    return systemError(entry.path, errno);
  const std::string &bytes = entry.step == JournalStep::AppendTemp ? fromTemp : entry.bytes;
  if (auto error = appendAfter(ops, file, where, entry.appendAt, bytes, true))
    return error;
  if (entry.step == JournalStep::AppendTemp && ops.unlinkAt(dir, temp.c_str(), 0) != 0 &&
      errno != ENOENT)
    return systemError(entry.path, errno);
  return std::nullopt;
}

// Steps 3 and 4 for the files a journal lists. Each folder is flushed once,
// after all of its files are in place, and before the journal goes.
std::optional<FileError> rollForward(int dataDir, const std::vector<JournalEntry> &entries,
                                     const std::vector<Pending> &pending,
                                     std::vector<JournalFolder> &folders, FileOps &ops) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const JournalEntry &entry = entries[i];
    const Location where = splitPath(entry.path);
    int dir = -1;
    if (auto error = folderOf(dataDir, entry, where, ops, folders, dir))
      return error;
    switch (pending[i]) {
    case Pending::Nothing:
      break;
    case Pending::Rename:
      if (ops.renameAt(dir, where.tempBase().c_str(), dir, where.base.c_str()) != 0 &&
          errno != ENOENT)
        return systemError(entry.path, errno);
      break;
    case Pending::Append:
      if (auto error = appendAgain(ops, dataDir, dir, entry, where))
        return error;
      break;
    case Pending::Remove:
      if (auto error = removeName(ops, dir, where))
        return error;
      break;
    }
  }
  for (const JournalFolder &folder : folders)
    if (!syncDirectory(ops, folder.fd.get()))
      return systemError(folder.path, errno);
  if (ops.unlinkAt(dataDir, kJournal, 0) != 0 && errno != ENOENT)
    return systemError(kJournal, errno);
  ops.unlinkAt(dataDir, kJournalTemp, 0);
  return std::nullopt;
}

// The journal's entries; nullopt for a journal that does not read back
// whole. A journal that cannot be read at all is an error: it may be a
// committed one, and rolling back under it could mix old and new files.
std::optional<FileError> readJournal(int dataDir, FileOps &ops,
                                     std::optional<std::vector<JournalEntry>> &entries) {
  entries.reset();
  const Fd fd(ops, ops.openAt(dataDir, kJournal, kReadFlags, 0));
  if (!fd.valid())
    return errno == ELOOP ? std::nullopt : std::optional(systemError(kJournal, errno));
  struct stat info;
  if (ops.fstat(fd.get(), &info) != 0)
    return systemError(kJournal, errno);
  std::string text;
  if (!S_ISREG(info.st_mode))
    return std::nullopt;
  if (!readAll(ops, fd.get(), kMaxJournalBytes, text))
    return errno == EFBIG ? std::nullopt : std::optional(systemError(kJournal, errno));
  entries = parseJournal(text);
  return std::nullopt;
}

// Removes what a change stopped before its commit left behind. Failures to
// remove are left alone: a stray temporary is harmless to reading, and one
// in the way of the next change is finished then. A temporary beside a
// link's target is looked for only where the change could have followed
// the link.
void rollBack(int dataDir, const std::vector<std::string> &names, FileOps &ops) {
  bool removed = false;
  const auto remove = [&](int dirFd, const std::string &file) {
    removed |= ops.unlinkAt(dirFd, file.c_str(), 0) == 0;
  };
  Account account{};
  const bool known = !accountOf(dataDir, ops, account);
  for (const std::string &name : names) {
    const Location named = splitPath(name);
    remove(dataDir, Location{named.dir, named.tempBase()}.path());
    Location where;
    bool followed = false;
    if (!known || named.dir != "." ||
        resolveOwnedLinks(dataDir, name, account, ops, where, followed) || !followed)
      continue;
    const Fd dir(ops, ops.openAt(dataDir, where.dir.c_str(), kFolderFlags, 0));
    if (dir.valid())
      remove(dir.get(), where.tempBase());
  }
  remove(dataDir, kJournalTemp);
  remove(dataDir, kJournal);
  if (removed)
    syncDirectory(ops, dataDir);
}

std::optional<FileError> finishInterrupted(int dataDir, const std::vector<std::string> &names,
                                           FileOps &ops, bool *completed = nullptr) {
  struct stat info;
  if (ops.fstatAt(dataDir, kJournal, &info, AT_SYMLINK_NOFOLLOW) == 0) {
    std::optional<std::vector<JournalEntry>> entries;
    if (auto error = readJournal(dataDir, ops, entries))
      return error;
    std::vector<JournalFolder> folders;
    std::optional<std::vector<Pending>> pending;
    if (entries)
      if (auto error = pendingSteps(dataDir, *entries, ops, folders, pending))
        return error;
    if (pending) {
      auto error = rollForward(dataDir, *entries, *pending, folders, ops);
      if (completed)
        *completed = !error;
      return error;
    }
  } else if (errno != ENOENT) {
    return systemError(kJournal, errno);
  }
  rollBack(dataDir, names, ops);
  return std::nullopt;
}

std::vector<std::string> namesOf(const std::vector<FileBytes> &files) {
  std::vector<std::string> names;
  for (const FileBytes &file : files)
    names.push_back(file.name);
  return names;
}

// Puts `file` in place where nothing stands at its name, as createMissing
// does for each.
std::optional<FileError> createOne(FileOps &ops, const Target &target, const FileBytes &file,
                                   const Account &account) {
  const Owner owner{account.uid, account.gid};
  const std::string temp = target.where().tempBase();
  if (auto error = writeClearingTemp(ops, target.dir(), temp, target.name, file.bytes,
                                     account.giveAway ? &owner : nullptr, true))
    return error;
  if (ops.renameNoReplace(target.dir(), temp.c_str(), target.dir(), target.where().base.c_str()) !=
      0) {
    const int code = errno;
    ops.unlinkAt(target.dir(), temp.c_str(), 0);
    if (code == EEXIST)
      return std::nullopt; // made by someone else meanwhile: theirs stays
    return systemError(target.name, code);
  }
  if (!syncDirectory(ops, target.dir()))
    return systemError(target.name, errno);
  return std::nullopt;
}

// The checks of step 1 for every file replaced or appended to.
std::optional<FileError> checkTargets(FileOps &ops, std::vector<Target> &targets) {
  for (Target &target : targets)
    if (target.change != FileChange::Remove)
      if (auto error =
              checkReplaceable(ops, target.name, target.place, target.change == FileChange::Append,
                               target.bytes->size(), &target.appendTo))
        return error;
  return std::nullopt;
}

// A leftover of a change cut short that no start has finished, met at one
// of the temporary names or at the journal's: that change is finished (or
// rolled back) first. Should it have been committed, the files this change
// was made from are no longer the ones in force, and it is refused for the
// caller to make again; otherwise it may go ahead.
std::optional<FileError> finishLeftover(FileOps &ops, int dataDir,
                                        const std::vector<FileBytes> &files) {
  bool finished = false;
  if (auto stuck = finishInterrupted(dataDir, namesOf(files), ops, &finished))
    return stuck;
  if (finished)
    return fileProblem(kJournal, "a save cut short here was finished first; save again");
  return std::nullopt;
}

// Step 1's writing, tried once more after a leftover in the way.
std::optional<FileError> writeTempsPastLeftovers(FileOps &ops, int dataDir,
                                                 std::vector<Target> &targets,
                                                 const std::vector<FileBytes> &files,
                                                 const std::string &journal, const Account &account,
                                                 bool flushEach) {
  auto error = writeTemps(ops, dataDir, targets, journal, account, flushEach);
  if (!error || error->errorNumber != EEXIST)
    return error;
  if (auto refused = finishLeftover(ops, dataDir, files))
    return refused;
  return writeTemps(ops, dataDir, targets, journal, account, flushEach);
}

// Steps 2 to 4 of a change whose temporaries and journal are on disk.
std::optional<FileError> commitChange(FileOps &ops, int dataDir, const struct stat &dataDirInfo,
                                      std::vector<Target> &targets,
                                      const std::vector<FileBytes> &files, bool oneFileSystem) {
  bool committed = false, inTheWay = false;
  auto error = commitJournal(ops, dataDir, committed, inTheWay);
  if (!committed)
    removeTemps(ops, targets);
  if (inTheWay) {
    if (auto refused = finishLeftover(ops, dataDir, files))
      return refused;
    return fileProblem(kJournal, "a save cut short here was rolled back first; save again");
  }
  // From here on the change has happened; what stops it now leaves the
  // journal for the next start (or the finishing the quit offers) to
  // complete, exactly as after a crash.
  if (!error && committed)
    error = putInPlace(ops, dataDir, targets, !oneFileSystem);
  if (!error && !flushChange(ops, dataDir, dataDirInfo, targets, oneFileSystem, true))
    error = systemError(targets.front().name, errno);
  if (!error && ops.unlinkAt(dataDir, kJournal, 0) != 0)
    error = systemError(kJournal, errno);
  if (error)
    error->committed = committed;
  return error;
}

} // namespace

std::optional<FileError> finishInterruptedSave(const std::filesystem::path &dir,
                                               const std::vector<std::string> &names, FileOps &ops,
                                               bool *completed) {
  const Fd dataDir = openDataDir(dir, ops);
  if (!dataDir.valid())
    return systemError(dataDirName(dir), errno);
  return finishInterrupted(dataDir.get(), names, ops, completed);
}

std::optional<FileError> replaceFiles(const std::filesystem::path &dir,
                                      const std::vector<FileBytes> &files, FileOps &ops) {
  const Fd dataDir = openDataDir(dir, ops);
  if (!dataDir.valid())
    return systemError(dataDirName(dir), errno);
  struct stat dataDirInfo;
  if (ops.fstat(dataDir.get(), &dataDirInfo) != 0)
    return systemError(dataDirName(dir), errno);
  Account account{};
  if (auto error = accountOf(dataDir.get(), ops, account))
    return error;
  std::vector<Target> targets;
  if (auto error = openTargets(dataDir.get(), files, account, ops, targets))
    return error;
  if (targets.empty())
    return std::nullopt;
  if (auto error = checkTargets(ops, targets))
    return error;
  const std::string journal = journalText(journalEntries(targets));
  if (journal.size() > kMaxJournalBytes)
    return fileProblem(kJournal, "the change is too large to be journaled");
  const bool oneFileSystem = onOneFileSystem(dataDirInfo, targets);
  if (auto error = writeTempsPastLeftovers(ops, dataDir.get(), targets, files, journal, account,
                                           !oneFileSystem))
    return error;
  if (!flushChange(ops, dataDir.get(), dataDirInfo, targets, oneFileSystem, false)) {
    const FileError error = systemError(targets.front().name, errno);
    ops.unlinkAt(dataDir.get(), kJournalTemp, 0);
    removeTemps(ops, targets);
    return error;
  }

  return commitChange(ops, dataDir.get(), dataDirInfo, targets, files, oneFileSystem);
}

std::optional<FileError> createMissing(const std::filesystem::path &dir,
                                       const std::vector<FileBytes> &files, FileOps &ops) {
  const Fd dataDir = openDataDir(dir, ops);
  if (!dataDir.valid())
    return systemError(dataDirName(dir), errno);
  // A regular file standing at its name in the directory itself, as nearly
  // always, is there: only the others are looked at by the rule for links,
  // and made where nothing is found.
  std::vector<FileBytes> others;
  for (const FileBytes &file : files) {
    struct stat info;
    if (file.name.find('/') == std::string::npos &&
        ops.fstatAt(dataDir.get(), file.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(info.st_mode))
      continue;
    others.push_back(file);
  }
  if (others.empty())
    return std::nullopt;
  Account account{};
  if (auto error = accountOf(dataDir.get(), ops, account))
    return error;
  std::vector<Target> targets;
  if (auto error = openTargets(dataDir.get(), others, account, ops, targets))
    return error;
  for (std::size_t i = 0; i < targets.size(); ++i)
    if (!targets[i].exists())
      if (auto error = createOne(ops, targets[i], others[i], account))
        return error;
  return std::nullopt;
}

std::optional<FileError> replaceOneFile(const std::filesystem::path &dir, const std::string &name,
                                        std::string_view bytes, FileOps &ops, bool flush) {
  OwnPlace place;
  if (auto error = openOwnPlace(dir, name, ops, place))
    return error;
  const Location &where = place.where;
  const Account &account = place.account;
  const Fd &folder = place.folder;
  const std::string temp = where.tempBase();
  // The account owner's, as every file a run makes, so that a run as root
  // leaves nothing the owner's next run cannot replace.
  const Owner owner{account.uid, account.gid};
  if (auto error = writeClearingTemp(ops, folder.get(), temp, name, bytes,
                                     account.giveAway ? &owner : nullptr, flush))
    return error;
  if (auto error = renameOverName(ops, folder.get(), temp, where.base, name))
    return error;
  if (flush && !syncDirectory(ops, folder.get()))
    return systemError(name, errno);
  return std::nullopt;
}

} // namespace pelkora
