#include "storage/durable_files.h"

#include "storage/journal.h"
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

// How a set of files is replaced as one change
// ---------------------------------------------
// The old files are never written into. Each new file is written under a
// temporary name beside the file it replaces (beside the link's target when
// the file is a symbolic link, so the link stays a link), and the set is
// switched over only once every new file is on disk:
//
//   1. For each file, ".NAME.pelkora-new" is created with O_CREAT|O_EXCL|
//      O_NOFOLLOW (a planted link or file there makes the save fail, it is
//      never followed), given the old file's mode (0600 for a new file),
//      written, fsync'd and closed. Then each directory is fsync'd once, so
//      the temporary names themselves are durable. Before any of this, each
//      file is checked (save_checks.cpp) so that nothing known in advance
//      can stop step 3: a file appended to opens for appending, a file
//      replaced is not immutable, links lead only to the account owner's
//      files.
//   2. Commit: the journal ".pelkora-journal.new" lists where each file
//      lives and ends with a count and a checksum (journal.h); it is
//      fsync'd, renamed to ".pelkora-journal" and the data directory is
//      fsync'd. That rename is the moment the save happens.
//   3. Each temporary is renamed over its file; then each directory is
//      fsync'd once.
//      A file that is appended to instead (the history) has only the bytes
//      to add in its temporary, and the journal records the file's length
//      before the save: the file is cut back to that length, the bytes are
//      written after it and flushed, and then the temporary is removed. A
//      run stopped half-way through the append does it again from the same
//      length, so the bytes land once, whole.
//   4. The journal is removed and the data directory fsync'd.
//
// finishInterruptedSave runs at the next start before anything is read, and
// at the start of every save:
//   - a journal that reads back whole: step 3 for every temporary still
//     there (the others were renamed already), then step 4 (roll forward);
//   - no journal, or one that does not read back whole (it never reached its
//     final name, which only an atomic rename gives it): the temporaries
//     and the journal's own temporary are removed (roll back). A file that
//     is appended to is never written before the commit, so a rolled-back
//     save has added nothing to it.
// Both are idempotent, so a crash during recovery is recovered the same way.
// A failure before step 2 removes the temporaries and leaves the old set.
// A failure after it leaves the journal, and the next save or start
// finishes the change. A journal that cannot be removed stops the next save
// before it writes anything, so it can never be applied to newer, unfinished
// temporaries.

namespace {

constexpr int kNewFileFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;

// Whom a file just made is given to.
struct Owner {
  uid_t uid;
  gid_t gid;
};

// Makes `temp` in `dirFd` with exactly `bytes`, flushed to disk unless told
// otherwise. A stale temporary of the same name is removed first; if another
// file appears there in between, the exclusive create fails rather than use
// it. Errors are `file`'s, the file the temporary stands for.
std::optional<FileError> writeTempFile(FileOps &ops, int dirFd, const std::string &temp,
                                       const std::string &file, std::string_view bytes, mode_t mode,
                                       const Owner *owner, bool flush = true) {
  if (ops.unlinkAt(dirFd, temp.c_str(), 0) != 0 && errno != ENOENT)
    return systemError(file, errno);
  Fd fd(ops, ops.openAt(dirFd, temp.c_str(), kNewFileFlags, 0600));
  if (!fd.valid())
    return systemError(file, errno);
  // Ownership first: a change of owner may clear mode bits. Keeping the
  // owner is a courtesy that only a privileged run can always pay.
  if (owner && (owner->uid != ::geteuid() || owner->gid != ::getegid()))
    ops.fchown(fd.get(), owner->uid, owner->gid);
  if (ops.fchmod(fd.get(), mode) != 0 || !writeAll(ops, fd.get(), bytes) ||
      (flush && ops.fsync(fd.get()) != 0) || !fd.closeNow()) {
    const int code = errno;
    ops.unlinkAt(dirFd, temp.c_str(), 0);
    return systemError(file, code);
  }
  return std::nullopt;
}

// One file of the set being written.
struct Target {
  std::string name;
  Place place;
  bool tempMade = false;
  bool append = false;

  const Location &where() const { return place.where; }
  int dir() const { return place.dir.get(); }
  bool exists() const { return place.exists; }
  const struct stat &old() const { return place.info; }
};

std::vector<JournalEntry> journalEntries(const std::vector<Target> &targets) {
  std::vector<JournalEntry> entries;
  for (const Target &target : targets) {
    JournalEntry entry{target.where().path(), std::nullopt};
    if (target.append && target.exists())
      entry.appendAt = static_cast<std::uint64_t>(target.old().st_size);
    entries.push_back(std::move(entry));
  }
  return entries;
}

bool sameFolder(const Place &a, const Place &b) {
  return a.dirInfo.st_dev == b.dirInfo.st_dev && a.dirInfo.st_ino == b.dirInfo.st_ino;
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
    target.append = file.append;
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

// Each folder of the targets once, by device and inode.
std::vector<const Target *> distinctFolders(const std::vector<Target> &targets) {
  std::vector<const Target *> folders;
  for (const Target &target : targets) {
    bool seen = false;
    for (const Target *other : folders)
      seen |= sameFolder(other->place, target.place);
    if (!seen)
      folders.push_back(&target);
  }
  return folders;
}

void removeTemps(FileOps &ops, std::vector<Target> &targets) {
  for (Target &target : targets)
    if (std::exchange(target.tempMade, false))
      ops.unlinkAt(target.dir(), target.where().tempBase().c_str(), 0);
}

// Step 1 of the design above, the checks done: every temporary written and
// made durable, or, on a failure, none left.
std::optional<FileError> writeTemps(FileOps &ops, std::vector<Target> &targets,
                                    const std::vector<FileBytes> &files, const Account &account) {
  for (std::size_t i = 0; i < targets.size(); ++i) {
    Target &target = targets[i];
    // The temporary of a file appended to holds only the bytes to add.
    const bool keepsOld = target.exists() && !target.append;
    const mode_t mode = keepsOld ? target.old().st_mode & 07777 : 0600;
    const Owner owner = keepsOld ? Owner{target.old().st_uid, target.old().st_gid}
                                 : Owner{account.uid, account.gid};
    if (auto error =
            writeTempFile(ops, target.dir(), target.where().tempBase(), target.name, files[i].bytes,
                          mode, keepsOld || account.giveAway ? &owner : nullptr)) {
      removeTemps(ops, targets);
      return error;
    }
    target.tempMade = true;
  }
  for (const Target *target : distinctFolders(targets))
    if (!syncDirectory(ops, target->dir())) {
      const FileError error = systemError(target->name, errno);
      removeTemps(ops, targets);
      return error;
    }
  return std::nullopt;
}

// The journal's file list; nullopt for a journal that does not read back
// whole. A journal that cannot be read at all is an error: it may be a
// committed one, and rolling back under it could mix old and new files.
std::optional<FileError> readJournal(int dataDir, FileOps &ops,
                                     std::optional<std::vector<JournalEntry>> &paths) {
  paths.reset();
  const Fd fd(ops,
              ops.openAt(dataDir, kJournal, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0));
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
  paths = parseJournal(text);
  return std::nullopt;
}

// Step 2 of the design above. `committed` tells whether the journal reached
// its final name, after which the temporaries must stay for the roll forward.
std::optional<FileError> commitJournal(int dataDir, const std::vector<JournalEntry> &entries,
                                       const Account &account, FileOps &ops, bool &committed) {
  committed = false;
  const Owner owner{account.uid, account.gid};
  if (auto error = writeTempFile(ops, dataDir, kJournalTemp, kJournal, journalText(entries), 0600,
                                 account.giveAway ? &owner : nullptr))
    return error;
  if (ops.renameAt(dataDir, kJournalTemp, dataDir, kJournal) != 0) {
    const int code = errno;
    ops.unlinkAt(dataDir, kJournalTemp, 0);
    return systemError(kJournal, code);
  }
  committed = true;
  if (!syncDirectory(ops, dataDir))
    return systemError(kJournal, errno);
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

// Cuts the file back to `at` where it is longer, and writes `bytes` at its
// end, flushed.
std::optional<FileError> appendAfter(FileOps &ops, Fd &file, const Location &where,
                                     std::uint64_t at, std::string_view bytes) {
  struct stat info;
  if (ops.fstat(file.get(), &info) != 0)
    return systemError(where.base, errno);
  if (!S_ISREG(info.st_mode))
    return fileProblem(where.base, "not a regular file");
  if (static_cast<std::uint64_t>(info.st_size) > at &&
      ops.ftruncate(file.get(), static_cast<off_t>(at)) != 0)
    return systemError(where.base, errno);
  if (!writeAll(ops, file.get(), bytes) || ops.fsync(file.get()) != 0 || !file.closeNow())
    return systemError(where.base, errno);
  return std::nullopt;
}

// Step 3 for a file appended to. Without its temporary the append was done
// already. A file longer than `at` holds this save's bytes, whole or in
// part, from a run stopped while appending: it is cut back to `at` and they
// are written again. A file shorter than `at` was cut by hand meanwhile: the
// bytes go at its end rather than after a gap. Opened for appending, the
// file takes the bytes at its end in both cases.
std::optional<FileError> appendFromTemp(FileOps &ops, int dataDir, int dirFd, const Location &where,
                                        std::uint64_t at) {
  const std::string temp = where.tempBase();
  const Fd source(
      ops, ops.openAt(dirFd, temp.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0));
  if (!source.valid())
    return errno == ENOENT ? std::nullopt : std::optional(systemError(where.base, errno));
  std::string bytes;
  if (!readAll(ops, source.get(), kMaxDataFileBytes, bytes))
    return systemError(where.base, errno);
  Fd file = openForAppend(ops, dataDir, dirFd, where.base);
  if (!file.valid())
    return systemError(where.base, errno);
  if (auto error = appendAfter(ops, file, where, at, bytes))
    return error;
  if (ops.unlinkAt(dirFd, temp.c_str(), 0) != 0 && errno != ENOENT)
    return systemError(where.base, errno);
  return std::nullopt;
}

// A folder of the files a journal lists, opened once for all of them.
struct JournalFolder {
  std::string path;
  std::string file; // the first file put in place there, to name in an error
  Fd fd;
};

// The folder of `entry` among `folders`, opened and added when it is new.
std::optional<FileError> folderOf(int dataDir, const JournalEntry &entry, const Location &where,
                                  FileOps &ops, std::vector<JournalFolder> &folders, int &out) {
  auto folder = std::find_if(folders.begin(), folders.end(),
                             [&](const JournalFolder &f) { return f.path == where.dir; });
  if (folder == folders.end()) {
    Fd dir(ops, ops.openAt(dataDir, where.dir.c_str(), kFolderFlags, 0));
    if (!dir.valid())
      return systemError(entry.path, errno);
    folders.push_back({where.dir, where.base, std::move(dir)});
    folder = folders.end() - 1;
  }
  out = folder->fd.get();
  return std::nullopt;
}

// Step 4 of the design above, each folder synced first.
std::optional<FileError> removeJournal(int dataDir, const std::vector<JournalFolder> &folders,
                                       FileOps &ops) {
  for (const JournalFolder &folder : folders)
    if (!syncDirectory(ops, folder.fd.get()))
      return systemError(folder.file, errno);
  if (ops.unlinkAt(dataDir, kJournal, 0) != 0 && errno != ENOENT)
    return systemError(kJournal, errno);
  ops.unlinkAt(dataDir, kJournalTemp, 0);
  if (!syncDirectory(ops, dataDir))
    return systemError(kJournal, errno);
  return std::nullopt;
}

// Steps 3 and 4 for the files a journal lists. Each folder is synced once,
// after all of its files are in place, and before the journal goes.
std::optional<FileError> rollForward(int dataDir, const std::vector<JournalEntry> &entries,
                                     FileOps &ops) {
  std::vector<JournalFolder> folders;
  for (const JournalEntry &entry : entries) {
    const Location where = splitPath(entry.path);
    int dir = -1;
    if (auto error = folderOf(dataDir, entry, where, ops, folders, dir))
      return error;
    if (entry.appendAt) {
      if (auto error = appendFromTemp(ops, dataDir, dir, where, *entry.appendAt))
        return error;
    } else if (ops.renameAt(dir, where.tempBase().c_str(), dir, where.base.c_str()) != 0 &&
               errno != ENOENT) {
      // The whole path: the same name stands in the account and in its
      // kept set.
      return systemError(entry.path, errno);
    }
  }
  return removeJournal(dataDir, folders, ops);
}

// Removes what a save stopped before its commit left behind. Failures to
// remove are left alone: a stray temporary is harmless to reading, and the
// next save removes it before making its own. A temporary beside a link's
// target is looked for only where the save could have followed the link.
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
    std::optional<std::vector<JournalEntry>> paths;
    if (auto error = readJournal(dataDir, ops, paths))
      return error;
    if (paths) {
      auto error = rollForward(dataDir, *paths, ops);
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

// Puts `files[i]` in place where nothing stands at its name, as
// createMissing does for each.
std::optional<FileError> createOne(FileOps &ops, const Target &target, const FileBytes &file,
                                   const Account &account) {
  const Owner owner{account.uid, account.gid};
  const std::string temp = target.where().tempBase();
  if (auto error = writeTempFile(ops, target.dir(), temp, target.name, file.bytes, 0600,
                                 account.giveAway ? &owner : nullptr))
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
  if (auto error = finishInterrupted(dataDir.get(), namesOf(files), ops))
    return error;
  Account account{};
  if (auto error = accountOf(dataDir.get(), ops, account))
    return error;
  std::vector<Target> targets;
  if (auto error = openTargets(dataDir.get(), files, account, ops, targets))
    return error;
  for (std::size_t i = 0; i < targets.size(); ++i)
    if (auto error = checkReplaceable(ops, targets[i].name, targets[i].place, targets[i].append,
                                      files[i].bytes.size()))
      return error;
  if (auto error = writeTemps(ops, targets, files, account))
    return error;

  const std::vector<JournalEntry> entries = journalEntries(targets);
  bool committed = false;
  auto error = commitJournal(dataDir.get(), entries, account, ops, committed);
  if (!committed)
    removeTemps(ops, targets);
  // From here on the change has happened; what stops it now leaves the
  // journal for the next save or start to finish, exactly as after a crash.
  if (!error && committed)
    error = rollForward(dataDir.get(), entries, ops);
  if (error)
    error->committed = committed;
  return error;
}

std::optional<FileError> createMissing(const std::filesystem::path &dir,
                                       const std::vector<FileBytes> &files, FileOps &ops) {
  const Fd dataDir = openDataDir(dir, ops);
  if (!dataDir.valid())
    return systemError(dataDirName(dir), errno);
  Account account{};
  if (auto error = accountOf(dataDir.get(), ops, account))
    return error;
  std::vector<Target> targets;
  if (auto error = openTargets(dataDir.get(), files, account, ops, targets))
    return error;
  for (std::size_t i = 0; i < targets.size(); ++i)
    if (!targets[i].exists())
      if (auto error = createOne(ops, targets[i], files[i], account))
        return error;
  return std::nullopt;
}

std::optional<FileError> replaceOneFile(const std::filesystem::path &dir, const std::string &name,
                                        std::string_view bytes, FileOps &ops, bool flush) {
  const Location where = splitPath(name);
  if (!isUsableName(where.base) || where.dir.front() == '/')
    return systemError(name, EINVAL);
  const Fd dataDir = openDataDir(dir, ops);
  if (!dataDir.valid())
    return systemError(dataDirName(dir), errno);
  // The program's own folder, each name on the way opened without following
  // a link: a link planted there is refused, never written through.
  Fd folder;
  if (auto error = openOwnFolder(dataDir.get(), where.dir, ops, folder))
    return error;
  const std::string temp = where.tempBase();
  if (auto error = writeTempFile(ops, folder.get(), temp, name, bytes, 0600, nullptr, flush))
    return error;
  // The rename replaces whatever stands at the name, a link included, and
  // never writes through it.
  if (ops.renameAt(folder.get(), temp.c_str(), folder.get(), where.base.c_str()) != 0) {
    const int code = errno;
    ops.unlinkAt(folder.get(), temp.c_str(), 0);
    return systemError(name, code);
  }
  if (flush && !syncDirectory(ops, folder.get()))
    return systemError(name, errno);
  return std::nullopt;
}

} // namespace pelkora
