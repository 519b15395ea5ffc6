#include "storage/durable_files.h"

#include "text/decimal.h"
#include "text/hex.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/resource.h>
#include <string_view>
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
//      file is checked so that nothing known in advance can stop step 3: a
//      file appended to opens for appending, a file replaced is not
//      immutable, links lead only to the account owner's files.
//   2. Commit: the journal ".pelkora-journal.new" lists where each file
//      lives and ends with a count and a checksum; it is fsync'd, renamed to
//      ".pelkora-journal" and the data directory is fsync'd. That rename is
//      the moment the save happens.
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

constexpr const char *kTempSuffix = ".pelkora-new";
constexpr const char *kJournal = ".pelkora-journal";
constexpr const char *kJournalTemp = ".pelkora-journal.new";
constexpr std::string_view kJournalHeader = "pelkora journal 1\n";
constexpr std::string_view kAppendTag = "append ";
constexpr int kMaxLinkHops = 40;
constexpr std::size_t kMaxJournalBytes = std::size_t{64} * 1024;
constexpr std::size_t kMaxLinkText = 4096;
constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
constexpr int kNewFileFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;

// A descriptor closed when it goes out of scope.
class Fd {
public:
  Fd() = default;
  Fd(FileOps &ops, int fd) : ops_(&ops), fd_(fd) {}
  Fd(Fd &&other) noexcept : ops_(other.ops_), fd_(std::exchange(other.fd_, -1)) {}
  Fd(const Fd &) = delete;
  Fd &operator=(const Fd &) = delete;
  Fd &operator=(Fd &&other) noexcept {
    if (this != &other) {
      reset();
      ops_ = other.ops_;
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes at once and tells whether it went well: some file systems report
  // a failed write only here.
  bool closeNow() { return ops_->close(std::exchange(fd_, -1)) == 0; }

private:
  void reset() {
    if (fd_ >= 0)
      ops_->close(std::exchange(fd_, -1));
  }

  FileOps *ops_ = nullptr;
  int fd_ = -1;
};

FileError systemError(const std::string &file, int code) {
  return {file, errorText(code), true};
}

FileError fileProblem(const std::string &file, std::string reason) {
  return {file, std::move(reason), false};
}

// Where a file's bytes live: a directory (relative to the data directory,
// or absolute) and a name in it.
struct Location {
  std::string dir;
  std::string base;

  std::string path() const {
    if (dir == ".")
      return base;
    return dir.back() == '/' ? dir + base : dir + "/" + base;
  }
  std::string tempBase() const { return "." + base + kTempSuffix; }
};

Location splitPath(const std::string &path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos)
    return {".", path};
  if (slash == 0)
    return {"/", path.substr(1)};
  return {path.substr(0, slash), path.substr(slash + 1)};
}

bool isUsableName(const std::string &base) {
  return !base.empty() && base != "." && base != "..";
}

constexpr const char *kOwnLink = "a symbolic link, which is never followed here";
constexpr const char *kForeignLink = "a link that belongs to another user, not followed";
constexpr const char *kForeignTarget = "a link to a file of another user, not followed";
constexpr const char *kForeignFolder = "a link into a folder of another user, not followed";

// Whose the account directory's files are: the user running the program,
// or, for a run as root, the directory's owner, to whom whatever the run
// makes is given, so that the owner's next run can replace it.
struct Account {
  uid_t uid;
  gid_t gid;
  bool giveAway;
};

std::optional<FileError> accountOf(int dataDir, FileOps &ops, Account &out) {
  struct stat info;
  if (ops.fstat(dataDir, &info) != 0)
    return systemError(".", errno);
  if (::geteuid() == 0)
    out = {info.st_uid, info.st_gid, info.st_uid != 0 || info.st_gid != ::getegid()};
  else
    out = {::geteuid(), ::getegid(), false};
  return std::nullopt;
}

// Gives a file or folder the run has just made to the account's owner.
// Only a run as root does so, and only root can; a failure leaves it as made.
void giveToAccount(FileOps &ops, int fd, const Account &account) {
  if (account.giveAway)
    ops.fchown(fd, account.uid, account.gid);
}

// Follows symbolic links from `name` in the data directory to where the
// bytes live, which may be a file that does not exist yet. Every link on the
// way must belong to the account's owner. `followed` tells whether there was
// one, so that the caller checks the file and folder it led to as well.
std::optional<FileError> resolveOwnedLinks(int dataDir, const std::string &name,
                                           const Account &account, FileOps &ops, Location &out,
                                           bool &followed) {
  std::string path = name;
  followed = false;
  for (int hops = 0;; ++hops) {
    struct stat info;
    if (ops.fstatAt(dataDir, path.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT)
        return systemError(name, errno);
      break;
    }
    if (!S_ISLNK(info.st_mode))
      break;
    if (info.st_uid != account.uid)
      return fileProblem(name, kForeignLink);
    if (hops == kMaxLinkHops)
      return systemError(name, ELOOP);
    std::string target(kMaxLinkText, '\0');
    const ssize_t n = ops.readLinkAt(dataDir, path.c_str(), target.data(), target.size());
    if (n < 0)
      return systemError(name, errno);
    if (static_cast<std::size_t>(n) == target.size())
      return systemError(name, ENAMETOOLONG);
    target.resize(static_cast<std::size_t>(n));
    if (target.empty())
      return systemError(name, ENOENT);
    const Location link = splitPath(path);
    path = target.front() == '/' || link.dir == "." ? target : Location{link.dir, target}.path();
    followed = true;
  }
  out = splitPath(path);
  if (!isUsableName(out.base))
    return systemError(name, EISDIR);
  return std::nullopt;
}

// The names of a folder path below the data directory, from the top down;
// empty names and "." stand for no folder.
std::vector<std::string> folderNames(std::string_view sub) {
  std::vector<std::string> names;
  while (!sub.empty()) {
    const auto slash = sub.find('/');
    std::string part(sub.substr(0, slash));
    sub = slash == std::string_view::npos ? std::string_view{} : sub.substr(slash + 1);
    if (!part.empty() && part != ".")
      names.push_back(std::move(part));
  }
  return names;
}

// Opens the folder `name` of `parent`, not followed if it is a link, which
// is then named as such. `shown` is the folder's path for the message.
std::optional<FileError> openFolderAt(int parent, const std::string &name,
                                      const std::string &shown, FileOps &ops, Fd &out) {
  out = Fd(ops, ops.openAt(parent, name.c_str(), kDirFlags | O_NOFOLLOW, 0));
  if (out.valid())
    return std::nullopt;
  const int code = errno;
  struct stat info;
  if (ops.fstatAt(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode))
    return fileProblem(shown, kOwnLink);
  return systemError(shown, code);
}

// Opens the folder `sub` of the data directory one name at a time, none of
// them followed if it is a link. `name` is the file the folder is opened for.
std::optional<FileError> openOwnFolder(int dataDir, const std::string &sub, FileOps &ops, Fd &out) {
  out = Fd(ops, ops.openAt(dataDir, ".", kDirFlags, 0));
  if (!out.valid())
    return systemError(".", errno);
  std::string walked;
  for (const std::string &part : folderNames(sub)) {
    walked += walked.empty() ? part : "/" + part;
    Fd next;
    if (auto error = openFolderAt(out.get(), part, walked, ops, next))
      return error;
    out = std::move(next);
  }
  return std::nullopt;
}

// Where one file of a set lives: the folder open, what stands at the name.
struct Place {
  Location where;
  Fd dir;
  struct stat dirInfo {};
  bool exists = false;
  struct stat info {};
};

// Finds and opens the place of `name` by the rule of `links`. A link found
// at the file itself is refused: followed links were resolved already, so
// one there now was planted meanwhile.
std::optional<FileError> openPlace(int dataDir, const std::string &name, Links links,
                                   const Account &account, FileOps &ops, Place &out) {
  bool followed = false;
  if (links == Links::FollowedWhenOwned) {
    if (auto error = resolveOwnedLinks(dataDir, name, account, ops, out.where, followed))
      return error;
    out.dir = Fd(ops, ops.openAt(dataDir, out.where.dir.c_str(), kDirFlags, 0));
    if (!out.dir.valid())
      return systemError(name, errno);
  } else {
    out.where = splitPath(name);
    if (!isUsableName(out.where.base) || out.where.dir.front() == '/')
      return systemError(name, EINVAL);
    if (auto error = openOwnFolder(dataDir, out.where.dir, ops, out.dir))
      return error;
  }
  if (ops.fstat(out.dir.get(), &out.dirInfo) != 0)
    return systemError(name, errno);
  if (followed && out.dirInfo.st_uid != account.uid)
    return fileProblem(name, kForeignFolder);
  if (ops.fstatAt(out.dir.get(), out.where.base.c_str(), &out.info, AT_SYMLINK_NOFOLLOW) == 0) {
    out.exists = true;
    if (S_ISLNK(out.info.st_mode))
      return fileProblem(name, kOwnLink);
    if (followed && out.info.st_uid != account.uid)
      return fileProblem(name, kForeignTarget);
  } else if (errno != ENOENT) {
    return systemError(name, errno);
  }
  return std::nullopt;
}

// Whether a file of `size` bytes could take `more` at its end under the
// limit on the size of files (ulimit -f): the append comes after the
// commit, where a failure could only leave the change to be finished.
bool growsPastLimit(off_t size, std::size_t more) {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return false;
  return static_cast<std::uintmax_t>(size) + more > limit.rlim_cur;
}

// What could stop the file at `place` from being replaced (or, with
// `append`, having `appended` bytes added) once a change is committed,
// found out beforehand.
std::optional<FileError> checkReplaceable(FileOps &ops, const std::string &name, const Place &place,
                                          bool append, std::size_t appended) {
  if (!place.exists)
    return std::nullopt;
  if (!S_ISREG(place.info.st_mode))
    return fileProblem(name, "not a regular file");
  if (append && growsPastLimit(place.info.st_size, std::max<std::size_t>(appended, 1)))
    return systemError(name, EFBIG);
  const int flags =
      (append ? O_WRONLY | O_APPEND : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  Fd fd(ops, ops.openAt(place.dir.get(), place.where.base.c_str(), flags, 0));
  // An immutable file refuses to be opened for writing (EPERM); opened to
  // read, its flags say why, in words the user can act on.
  if (!fd.valid() && append && errno == EPERM) {
    fd = Fd(ops, ops.openAt(place.dir.get(), place.where.base.c_str(),
                            (flags & ~(O_WRONLY | O_APPEND)) | O_RDONLY, 0));
    int inode = 0;
    if (fd.valid() && ops.inodeFlags(fd.get(), &inode) == 0 && (inode & FS_IMMUTABLE_FL))
      return fileProblem(name, "immutable (chattr +i), it cannot be changed");
    errno = EPERM;
    return systemError(name, errno);
  }
  if (!fd.valid()) {
    // A file replaced need not be readable: the rename does not read it.
    if (append || errno != EACCES)
      return systemError(name, errno);
  } else {
    int inode = 0;
    if (ops.inodeFlags(fd.get(), &inode) != 0)
      return systemError(name, errno);
    if (inode & FS_IMMUTABLE_FL)
      return fileProblem(name, "immutable (chattr +i), it cannot be changed");
    if (!append && (inode & FS_APPEND_FL))
      return fileProblem(name, "append-only (chattr +a), it cannot be replaced");
  }
  // In a folder with the sticky bit only the owner of a file or of the
  // folder may rename over the file.
  const uid_t self = ::geteuid();
  if (!append && (place.dirInfo.st_mode & S_ISVTX) && self != 0 && place.info.st_uid != self &&
      place.dirInfo.st_uid != self)
    return fileProblem(name, "belongs to another user in a folder where only its owner may "
                             "replace it");
  return std::nullopt;
}

// A temporary name that a save could never use: a folder stands there.
std::optional<FileError> checkTempName(FileOps &ops, int dirFd, const std::string &temp,
                                       const std::string &name) {
  struct stat info;
  if (ops.fstatAt(dirFd, temp.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode))
    return fileProblem(name, "a folder named " + temp + " stands where the save writes it");
  return std::nullopt;
}

// Directories that do not support fsync (EINVAL) have nothing to flush.
bool syncDirectory(FileOps &ops, int dirFd) {
  return ops.fsync(dirFd) == 0 || errno == EINVAL;
}

bool writeAll(FileOps &ops, int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ops.write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    if (n == 0) {
      errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Reads to the end, or fails with EFBIG once more than `limit` bytes came.
bool readAll(FileOps &ops, int fd, std::size_t limit, std::string &out) {
  out.clear();
  char chunk[16384];
  for (;;) {
    const ssize_t n = ops.read(fd, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN)
        continue;
      return false;
    }
    if (n == 0)
      return true;
    out.append(chunk, static_cast<std::size_t>(n));
    if (out.size() > limit) {
      errno = EFBIG;
      return false;
    }
  }
}

// Makes `temp` in `dirFd` with exactly `bytes`, flushed to disk. A stale
// temporary of the same name is removed first; if another file appears
// there in between, the exclusive create fails rather than use it.
struct Owner {
  uid_t uid;
  gid_t gid;
};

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

// One line of a journal: a file to be replaced by its temporary, or, with
// `appendAt` (its length before the save), one to get its temporary's bytes
// written after that length. A file to append to that does not exist yet
// is simply put in place, so that it is made with the temporary's mode and
// owner.
struct JournalEntry {
  std::string path;
  std::optional<std::uint64_t> appendAt;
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
      if (other.place.dirInfo.st_dev == target.place.dirInfo.st_dev &&
          other.place.dirInfo.st_ino == target.place.dirInfo.st_ino &&
          other.where().base == target.where().base)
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
      seen |= other->place.dirInfo.st_dev == target.place.dirInfo.st_dev &&
              other->place.dirInfo.st_ino == target.place.dirInfo.st_ino;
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

std::string checksumLine(std::string_view body, std::size_t count) {
  return "end " + std::to_string(count) + " " + hexNumber(checksum(body), HexCase::Lower) + "\n";
}

// Header, one line per file (its path in hexadecimal, so any byte a link
// target may hold survives; "append LENGTH " before it for a file appended
// to), and a closing line with count and checksum.
std::string journalText(const std::vector<JournalEntry> &entries) {
  std::string body(kJournalHeader);
  for (const JournalEntry &entry : entries) {
    if (entry.appendAt)
      body += std::string(kAppendTag) + std::to_string(*entry.appendAt) + " ";
    body += hexText(entry.path, HexCase::Lower) + "\n";
  }
  return body + checksumLine(body, entries.size());
}

// The length and its space, taken off the front of what follows "append "
// in `line`; nullopt when they are not there whole.
std::optional<std::uint64_t> takeAppendLength(std::string_view &line) {
  const auto space = line.find(' ');
  if (space == 0 || space == std::string_view::npos || space > 19)
    return std::nullopt;
  const auto length = decimalNumber<std::uint64_t>(line.substr(0, space));
  if (length)
    line.remove_prefix(space + 1);
  return length;
}

std::optional<std::vector<JournalEntry>> parseJournal(std::string_view text) {
  if (text.substr(0, kJournalHeader.size()) != kJournalHeader)
    return std::nullopt;
  std::vector<JournalEntry> entries;
  std::size_t pos = kJournalHeader.size();
  while (pos < text.size()) {
    const auto end = text.find('\n', pos);
    if (end == std::string_view::npos)
      return std::nullopt;
    std::string_view line = text.substr(pos, end - pos);
    if (line.substr(0, 4) == "end ") {
      if (end + 1 != text.size() ||
          text.substr(pos) != checksumLine(text.substr(0, pos), entries.size()))
        return std::nullopt;
      return entries;
    }
    std::optional<std::uint64_t> appendAt;
    if (line.substr(0, kAppendTag.size()) == kAppendTag) {
      line.remove_prefix(kAppendTag.size());
      appendAt = takeAppendLength(line);
      if (!appendAt)
        return std::nullopt;
    }
    auto path = bytesFromHex(line);
    if (!path || !isUsableName(splitPath(*path).base))
      return std::nullopt;
    entries.push_back({std::move(*path), appendAt});
    pos = end + 1;
  }
  return std::nullopt;
}

// The journal's file list; nullopt for a journal that does not read back
// whole. A journal that cannot be read at all is an error: it may be a
// committed one, and rolling back under it could mix old and new files.
std::optional<FileError> readJournal(int dataDir, FileOps &ops,
                                     std::optional<std::vector<JournalEntry>> &paths) {
  paths.reset();
  Fd fd(ops, ops.openAt(dataDir, kJournal, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0));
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

// Step 3 for a file appended to. Without its temporary the append was done
// already. A file longer than `at` holds this save's bytes, whole or in
// part, from a run stopped while appending: it is cut back to `at` and they
// are written again. A file shorter than `at` was cut by hand meanwhile: the
// bytes go at its end rather than after a gap. Opened for appending, the
// file takes the bytes at its end in both cases.
std::optional<FileError> appendFromTemp(FileOps &ops, int dataDir, int dirFd, const Location &where,
                                        std::uint64_t at) {
  const std::string temp = where.tempBase();
  Fd source(ops,
            ops.openAt(dirFd, temp.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0));
  if (!source.valid())
    return errno == ENOENT ? std::nullopt : std::optional(systemError(where.base, errno));
  std::string bytes;
  if (!readAll(ops, source.get(), kMaxDataFileBytes, bytes))
    return systemError(where.base, errno);
  Fd file = openForAppend(ops, dataDir, dirFd, where.base);
  if (!file.valid())
    return systemError(where.base, errno);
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
  if (ops.unlinkAt(dirFd, temp.c_str(), 0) != 0 && errno != ENOENT)
    return systemError(where.base, errno);
  return std::nullopt;
}

// Steps 3 and 4 for the files a journal lists. Each folder is synced once,
// after all of its files are in place, and before the journal goes.
std::optional<FileError> rollForward(int dataDir, const std::vector<JournalEntry> &entries,
                                     FileOps &ops) {
  struct Folder {
    std::string path;
    std::string file; // the first file put in place there, to name in an error
    Fd fd;
  };
  std::vector<Folder> folders;
  for (const JournalEntry &entry : entries) {
    const Location where = splitPath(entry.path);
    auto folder = std::find_if(folders.begin(), folders.end(),
                               [&](const Folder &f) { return f.path == where.dir; });
    if (folder == folders.end()) {
      Fd dir(ops, ops.openAt(dataDir, where.dir.c_str(), kDirFlags, 0));
      if (!dir.valid())
        return systemError(entry.path, errno);
      folders.push_back({where.dir, where.base, std::move(dir)});
      folder = folders.end() - 1;
    }
    const int dir = folder->fd.get();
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
  for (const Folder &folder : folders)
    if (!syncDirectory(ops, folder.fd.get()))
      return systemError(folder.file, errno);
  if (ops.unlinkAt(dataDir, kJournal, 0) != 0 && errno != ENOENT)
    return systemError(kJournal, errno);
  ops.unlinkAt(dataDir, kJournalTemp, 0);
  if (!syncDirectory(ops, dataDir))
    return systemError(kJournal, errno);
  return std::nullopt;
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
    Fd dir(ops, ops.openAt(dataDir, where.dir.c_str(), kDirFlags, 0));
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

Fd openDataDir(const std::filesystem::path &dir, FileOps &ops) {
  return Fd(ops, ops.openAt(AT_FDCWD, dir.c_str(), kDirFlags, 0));
}

// The data directory as an error names it.
std::string dirName(const std::filesystem::path &dir) {
  return dir == "." ? "the current directory" : dir.string();
}

} // namespace

std::uint64_t checksum(std::string_view bytes) {
  std::uint64_t hash = 14695981039346656037ull; // FNV-1a
  for (const char c : bytes)
    hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return hash;
}

std::string describe(const FileError &error) {
  return error.file + ": " + error.reason;
}

std::optional<FileError> finishInterruptedSave(const std::filesystem::path &dir,
                                               const std::vector<std::string> &names, FileOps &ops,
                                               bool *completed) {
  Fd dataDir = openDataDir(dir, ops);
  if (!dataDir.valid())
    return systemError(dirName(dir), errno);
  return finishInterrupted(dataDir.get(), names, ops, completed);
}

std::optional<FileError> replaceFiles(const std::filesystem::path &dir,
                                      const std::vector<FileBytes> &files, FileOps &ops) {
  Fd dataDir = openDataDir(dir, ops);
  if (!dataDir.valid())
    return systemError(dirName(dir), errno);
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

std::optional<FileError> makeFolders(const std::filesystem::path &dir, const std::string &sub,
                                     FileOps &ops) {
  std::vector<Fd> folders;
  folders.push_back(openDataDir(dir, ops));
  if (!folders.back().valid())
    return systemError(dirName(dir), errno);
  Account account{};
  if (auto error = accountOf(folders.back().get(), ops, account))
    return error;
  std::string made;
  for (const std::string &part : folderNames(sub)) {
    made += made.empty() ? part : "/" + part;
    const int parent = folders.back().get();
    const bool madeNow = ops.mkdirAt(parent, part.c_str(), 0700) == 0;
    if (!madeNow && errno != EEXIST)
      return systemError(made, errno);
    // The umask took its bits off the mode; the folder is the program's own
    // and must stay usable to it.
    if (madeNow && ops.fchmodAt(parent, part.c_str(), 0700) != 0)
      return systemError(made, errno);
    Fd folder;
    if (auto error = openFolderAt(parent, part, made, ops, folder))
      return error;
    if (madeNow) {
      giveToAccount(ops, folder.get(), account);
      if (!syncDirectory(ops, parent))
        return systemError(made, errno);
    }
    folders.push_back(std::move(folder));
  }
  return std::nullopt;
}

bool folderExists(const std::filesystem::path &dir, const std::string &sub, FileOps &ops) {
  Fd dataDir = openDataDir(dir, ops);
  Fd folder(ops, -1);
  return dataDir.valid() && !openOwnFolder(dataDir.get(), sub, ops, folder);
}

std::optional<FileError> checkFolderPlace(const std::filesystem::path &dir, const std::string &sub,
                                          FileOps &ops) {
  Fd dataDir = openDataDir(dir, ops);
  if (!dataDir.valid())
    return systemError(dirName(dir), errno);
  Fd folder(ops, -1);
  const auto error = openOwnFolder(dataDir.get(), sub, ops, folder);
  // A folder still missing is made by the save.
  if (error && !(error->systemError && error->reason == errorText(ENOENT)))
    return error;
  return std::nullopt;
}

std::optional<FileError> checkPlaces(const std::filesystem::path &dir,
                                     const std::vector<FileBytes> &files, FileOps &ops) {
  Fd dataDir = openDataDir(dir, ops);
  if (!dataDir.valid())
    return systemError(dirName(dir), errno);
  Account account{};
  if (auto error = accountOf(dataDir.get(), ops, account))
    return error;
  for (const FileBytes &file : files) {
    Place place;
    if (auto error = openPlace(dataDir.get(), file.name, file.links, account, ops, place)) {
      if (error->systemError && error->reason == errorText(ENOENT))
        continue;
      return error;
    }
    if (auto error = checkTempName(ops, place.dir.get(), place.where.tempBase(), file.name))
      return error;
    if (auto error = checkReplaceable(ops, file.name, place, file.append, file.bytes.size()))
      return error;
  }
  return std::nullopt;
}

std::optional<FileError> checkJournalPlace(const std::filesystem::path &dir, FileOps &ops) {
  Fd dataDir = openDataDir(dir, ops);
  if (!dataDir.valid())
    return systemError(dirName(dir), errno);
  for (const char *name : {kJournal, kJournalTemp}) {
    struct stat info;
    if (ops.fstatAt(dataDir.get(), name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode))
      return fileProblem(name, "a folder stands where the save writes its journal");
  }
  return std::nullopt;
}

std::optional<FileError> createMissing(const std::filesystem::path &dir,
                                       const std::vector<FileBytes> &files, FileOps &ops) {
  Fd dataDir = openDataDir(dir, ops);
  if (!dataDir.valid())
    return systemError(dirName(dir), errno);
  Account account{};
  if (auto error = accountOf(dataDir.get(), ops, account))
    return error;
  std::vector<Target> targets;
  if (auto error = openTargets(dataDir.get(), files, account, ops, targets))
    return error;

  const Owner owner{account.uid, account.gid};
  for (std::size_t i = 0; i < targets.size(); ++i) {
    Target &target = targets[i];
    if (target.exists())
      continue;
    const std::string temp = target.where().tempBase();
    if (auto error = writeTempFile(ops, target.dir(), temp, target.name, files[i].bytes, 0600,
                                   account.giveAway ? &owner : nullptr))
      return error;
    if (ops.renameNoReplace(target.dir(), temp.c_str(), target.dir(),
                            target.where().base.c_str()) != 0) {
      const int code = errno;
      ops.unlinkAt(target.dir(), temp.c_str(), 0);
      if (code == EEXIST)
        continue; // made by someone else meanwhile: theirs stays
      return systemError(target.name, code);
    }
    if (!syncDirectory(ops, target.dir()))
      return systemError(target.name, errno);
  }
  return std::nullopt;
}

namespace {

// One file of the data directory `dataDir`, read as readWholeFiles does.
FileRead readOneFile(int dataDir, const Account &account, const std::string &name,
                     std::size_t limit, FileOps &ops, Links links) {
  FileRead result;
  const auto refuse = [&](FileError error) {
    result.status = ReadStatus::Refused;
    result.bytes.clear();
    result.error = std::move(error);
    return result;
  };
  Place place;
  if (auto error = openPlace(dataDir, name, links, account, ops, place)) {
    if (error->systemError && error->reason == errorText(ENOENT))
      return result;
    return refuse(*error);
  }
  if (!place.exists)
    return result;
  // Non-blocking, so that a pipe planted under the name cannot hang the open.
  Fd fd(ops, ops.openAt(place.dir.get(), place.where.base.c_str(),
                        O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC, 0));
  if (!fd.valid()) {
    if (errno == ENOENT)
      return result;
    return refuse(systemError(name, errno));
  }
  struct stat info;
  if (ops.fstat(fd.get(), &info) != 0)
    return refuse(systemError(name, errno));
  if (!S_ISREG(info.st_mode))
    return refuse(fileProblem(name, "not a regular file"));
  const std::string tooLarge =
      "larger than " + std::to_string(limit / 1024) + " KiB, not a register (left as it is)";
  if (static_cast<std::uintmax_t>(info.st_size) > limit)
    return refuse(fileProblem(name, tooLarge));
  if (!readAll(ops, fd.get(), limit, result.bytes))
    return refuse(errno == EFBIG ? fileProblem(name, tooLarge) : systemError(name, errno));
  result.status = ReadStatus::Read;
  return result;
}

} // namespace

std::vector<FileRead> readWholeFiles(const std::filesystem::path &dir,
                                     const std::vector<std::string> &names, std::size_t limit,
                                     FileOps &ops, Links links) {
  std::vector<FileRead> reads(names.size());
  // The directory is opened and its owner looked up once for all of them:
  // a start reads several files, and each open of a path costs a walk.
  const auto refuseAll = [&](const auto &errorFor) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      reads[i].status = ReadStatus::Refused;
      reads[i].error = errorFor(names[i]);
    }
    return reads;
  };
  Fd dataDir = openDataDir(dir, ops);
  if (!dataDir.valid()) {
    const int code = errno;
    return refuseAll([code](const std::string &name) { return systemError(name, code); });
  }
  Account account{};
  if (auto error = accountOf(dataDir.get(), ops, account))
    return refuseAll([&error](const std::string &) { return *error; });
  for (std::size_t i = 0; i < names.size(); ++i)
    reads[i] = readOneFile(dataDir.get(), account, names[i], limit, ops, links);
  return reads;
}

FileRead readWholeFile(const std::filesystem::path &dir, const std::string &name, std::size_t limit,
                       FileOps &ops, Links links) {
  return std::move(readWholeFiles(dir, {name}, limit, ops, links).front());
}

std::optional<FileError> replaceOneFile(const std::filesystem::path &dir, const std::string &name,
                                        std::string_view bytes, FileOps &ops, bool flush) {
  const Location where = splitPath(name);
  if (!isUsableName(where.base) || where.dir.front() == '/')
    return systemError(name, EINVAL);
  Fd dataDir = openDataDir(dir, ops);
  if (!dataDir.valid())
    return systemError(dirName(dir), errno);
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

namespace {

// What stands at `name`, a file of the program's own under `dataDir`, its
// folder opened for the caller; false when nothing stands there or its
// folder cannot be reached without following a link.
bool statOwnFile(int dataDir, const std::string &name, FileOps &ops, Fd &folder,
                 struct stat &info) {
  const Location where = splitPath(name);
  return isUsableName(where.base) && where.dir.front() != '/' &&
         !openOwnFolder(dataDir, where.dir, ops, folder) &&
         ops.fstatAt(folder.get(), where.base.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

} // namespace

std::vector<std::string> ownFilesThere(const std::filesystem::path &dir,
                                       const std::vector<std::string> &names, FileOps &ops) {
  std::vector<std::string> found;
  Fd dataDir = openDataDir(dir, ops);
  if (!dataDir.valid())
    return found;
  for (const std::string &name : names) {
    Fd folder;
    struct stat info;
    if (statOwnFile(dataDir.get(), name, ops, folder, info))
      found.push_back(name);
  }
  return found;
}

void removeOwnFiles(const std::filesystem::path &dir, const std::vector<std::string> &names,
                    bool onlyEmpty, FileOps &ops) {
  Fd dataDir = openDataDir(dir, ops);
  if (!dataDir.valid())
    return;
  std::vector<std::string> flushed;
  for (const std::string &name : names) {
    Fd folder;
    struct stat info;
    if (!statOwnFile(dataDir.get(), name, ops, folder, info) ||
        (onlyEmpty && (!S_ISREG(info.st_mode) || info.st_size != 0)))
      continue;
    const Location where = splitPath(name);
    if (ops.unlinkAt(folder.get(), where.base.c_str(), 0) != 0)
      continue;
    if (std::find(flushed.begin(), flushed.end(), where.dir) == flushed.end()) {
      syncDirectory(ops, folder.get());
      flushed.push_back(where.dir);
    }
  }
}

} // namespace pelkora
