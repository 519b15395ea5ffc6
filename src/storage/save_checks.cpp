#include "storage/save_checks.h"

#include "storage/journal.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/resource.h>
#include <unistd.h>
#include <utility>

namespace pelkora {

namespace {

constexpr const char *kImmutable = "immutable (chattr +i), it cannot be changed";

// Whether a file of `size` bytes could take `more` at its end under the
// limit on the size of files (ulimit -f): the append comes after the
// commit, where a failure could only leave the change to be finished.
bool growsPastLimit(off_t size, std::size_t more) {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return false;
  return static_cast<std::uintmax_t>(size) + more > limit.rlim_cur;
}

// A file to append to that refused to open for writing (EPERM): opened to
// read, its flags tell whether it is immutable, in words the user can act
// on; otherwise the refusal stands.
FileError whyAppendIsRefused(FileOps &ops, const std::string &name, const Place &place, int flags) {
  const Fd fd(ops, ops.openAt(place.dir.get(), place.where.base.c_str(),
                              (flags & ~(O_WRONLY | O_APPEND)) | O_RDONLY, 0));
  int inode = 0;
  if (fd.valid() && ops.inodeFlags(fd.get(), &inode) == 0 && (inode & FS_IMMUTABLE_FL))
    return fileProblem(name, kImmutable);
  return systemError(name, EPERM);
}

// The inode flags of the open file, against what the change will do to it.
std::optional<FileError> checkInodeFlags(FileOps &ops, const std::string &name, int fd,
                                         bool append) {
  int inode = 0;
  if (ops.inodeFlags(fd, &inode) != 0)
    return systemError(name, errno);
  if (inode & FS_IMMUTABLE_FL)
    return fileProblem(name, kImmutable);
  if (!append && (inode & FS_APPEND_FL))
    return fileProblem(name, "append-only (chattr +a), it cannot be replaced");
  return std::nullopt;
}

// In a folder with the sticky bit only the owner of a file or of the
// folder may rename over the file.
bool stickyFolderForbidsRename(const Place &place) {
  if (!(place.dirInfo.st_mode & S_ISVTX))
    return false;
  const uid_t self = ::geteuid();
  return self != 0 && place.info.st_uid != self && place.dirInfo.st_uid != self;
}

} // namespace

std::optional<FileError> checkReplaceable(FileOps &ops, const std::string &name, const Place &place,
                                          bool append, std::size_t appended, Fd *appendTo) {
  if (!place.exists)
    return std::nullopt;
  if (!S_ISREG(place.info.st_mode))
    return fileProblem(name, "not a regular file");
  if (append && growsPastLimit(place.info.st_size, std::max<std::size_t>(appended, 1)))
    return systemError(name, EFBIG);
  const int flags =
      (append ? O_WRONLY | O_APPEND : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  Fd fd(ops, ops.openAt(place.dir.get(), place.where.base.c_str(), flags, 0));
  // An immutable file refuses to be opened for writing.
  if (!fd.valid() && append && errno == EPERM)
    return whyAppendIsRefused(ops, name, place, flags);
  if (fd.valid()) {
    if (auto error = checkInodeFlags(ops, name, fd.get(), append))
      return error;
  } else if (append || errno != EACCES) {
    // A file replaced need not be readable: the rename does not read it.
    return systemError(name, errno);
  }
  if (!append && stickyFolderForbidsRename(place))
    return fileProblem(name, "belongs to another user in a folder where only its owner may "
                             "replace it");
  if (append && appendTo)
    *appendTo = std::move(fd);
  return std::nullopt;
}

std::optional<FileError> checkTempName(FileOps &ops, int dirFd, const std::string &temp,
                                       const std::string &name) {
  struct stat info;
  if (ops.fstatAt(dirFd, temp.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode))
    return fileProblem(name, "a folder named " + temp + " stands where the save writes it");
  return std::nullopt;
}

std::optional<FileError> checkPlaces(int dataDir, const std::vector<FileBytes> &files,
                                     FileOps &ops) {
  Account account{};
  if (auto error = accountOf(dataDir, ops, account))
    return error;
  for (const FileBytes &file : files) {
    if (file.change == FileChange::Remove)
      continue;
    Place place;
    if (auto error = openPlace(dataDir, file.name, file.links, account, ops, place)) {
      if (error->errorNumber == ENOENT)
        continue;
      return error;
    }
    if (auto error = checkTempName(ops, place.dir.get(), place.where.tempBase(), file.name))
      return error;
    if (auto error = checkReplaceable(ops, file.name, place, file.change == FileChange::Append,
                                      file.bytes.size()))
      return error;
  }
  return std::nullopt;
}

std::optional<FileError> checkJournalPlace(int dataDir, FileOps &ops) {
  for (const char *name : {kJournal, kJournalTemp}) {
    struct stat info;
    if (ops.fstatAt(dataDir, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode))
      return fileProblem(name, "a folder stands where the save writes its journal");
  }
  return std::nullopt;
}

std::optional<FileError> checkFolderPlace(int dataDir, const std::string &sub, FileOps &ops) {
  Fd folder;
  const auto error = openOwnFolder(dataDir, sub, ops, folder);
  // A folder still missing is made by the save.
  if (error && error->errorNumber != ENOENT)
    return error;
  return std::nullopt;
}

} // namespace pelkora
