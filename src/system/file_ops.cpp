/*
 * Carries out file operations as Linux system calls, so that callers holding a FileOps can be
 * given other calls in a test. Results come back in the system's own way, a negative value with
 * the reason in errno, which callers must read before another call changes it. Most operations
 * pass straight through; opening, renaming without replacing, reading inode flags and listing a
 * directory add handling of their own. No state is kept between calls.
 */
#include "system/file_ops.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <string_view>
#include <sys/ioctl.h>
#include <unistd.h>

namespace pelkora {

int FileOps::openAt(int dirFd, const char *path, int flags, mode_t mode) {
  int fd;
  // An open interrupted by a signal made no descriptor, so another try leaks none.
  do
    fd = ::openat(dirFd, path, flags, mode);
  while (fd < 0 && errno == EINTR);
  return fd;
}

// A close interrupted by a signal has still released the descriptor on
// Linux, so it is never retried.
int FileOps::close(int fd) {
  return ::close(fd);
}

// Short counts and EINTR go back to the caller; readAll loops over both.
ssize_t FileOps::read(int fd, void *buffer, std::size_t size) {
  return ::read(fd, buffer, size);
}

ssize_t FileOps::write(int fd, const void *buffer, std::size_t size) {
  return ::write(fd, buffer, size);
}

int FileOps::fsync(int fd) {
  return ::fsync(fd);
}

int FileOps::dataSync(int fd) {
  return ::fdatasync(fd);
}

int FileOps::syncFileSystem(int fd) {
  return ::syncfs(fd);
}

int FileOps::fstat(int fd, struct stat *info) {
  return ::fstat(fd, info);
}

int FileOps::fstatAt(int dirFd, const char *path, struct stat *info, int flags) {
  return ::fstatat(dirFd, path, info, flags);
}

ssize_t FileOps::readLinkAt(int dirFd, const char *path, char *buffer, std::size_t size) {
  return ::readlinkat(dirFd, path, buffer, size);
}

int FileOps::renameAt(int fromDir, const char *from, int toDir, const char *to) {
  return ::renameat(fromDir, from, toDir, to);
}

int FileOps::renameNoReplace(int fromDir, const char *from, int toDir, const char *to) {
  if (::renameat2(fromDir, from, toDir, to, RENAME_NOREPLACE) == 0)
    return 0;
  // EINVAL comes from a file system without the flag, ENOSYS from a kernel without the call. Any
  // other error stands, EEXIST for a taken name included; linkat refuses a taken name too, so the
  // fallback replaces nothing either.
  if (errno != EINVAL && errno != ENOSYS)
    return -1;
  // A crash between the two calls leaves the file under both names; the
  // leftover temporary name is removed by the next start's recovery.
  if (::linkat(fromDir, from, toDir, to, 0) != 0)
    return -1;
  ::unlinkat(fromDir, from, 0);
  return 0;
}

int FileOps::linkAt(int fromDir, const char *from, int toDir, const char *to) {
  return ::linkat(fromDir, from, toDir, to, 0);
}

int FileOps::unlinkAt(int dirFd, const char *path, int flags) {
  return ::unlinkat(dirFd, path, flags);
}

int FileOps::fchmod(int fd, mode_t mode) {
  return ::fchmod(fd, mode);
}

int FileOps::fchmodAt(int dirFd, const char *path, mode_t mode) {
  return ::fchmodat(dirFd, path, mode, 0);
}

int FileOps::fchown(int fd, uid_t owner, gid_t group) {
  return ::fchown(fd, owner, group);
}

int FileOps::mkdirAt(int dirFd, const char *path, mode_t mode) {
  return ::mkdirat(dirFd, path, mode);
}

int FileOps::ftruncate(int fd, off_t length) {
  return ::ftruncate(fd, length);
}

int FileOps::inodeFlags(int fd, int *flags) {
  *flags = 0;
  if (::ioctl(fd, FS_IOC_GETFLAGS, flags) == 0)
    return 0;
  *flags = 0;
  // These errors mean the file has no such flags to read: they count as success with flags 0, so
  // checkInodeFlags lets the file pass.
  return errno == ENOTTY || errno == EOPNOTSUPP || errno == EINVAL || errno == ENOSYS ? 0 : -1;
}

// The copy shares its read position with the caller's descriptor, hence the rewind: without it a
// second listing could start at the end and find nothing.
int FileOps::readDirectory(int dirFd, std::vector<std::string> &names) {
  names.clear();
  // fdopendir takes the descriptor it is given; a copy of it leaves the
  // caller's own.
  const int copy = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0)
    return -1;
  DIR *dir = ::fdopendir(copy);
  if (!dir) {
    const int code = errno;
    ::close(copy);
    errno = code;
    return -1;
  }
  ::rewinddir(dir);
  errno = 0;
  while (const dirent *entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..")
      names.emplace_back(name);
    // A null from readdir means the end or an error, told apart by errno alone, which emplace_back
    // may have changed.
    errno = 0;
  }
  const int code = errno;
  ::closedir(dir);
  errno = code;
  return code == 0 ? 0 : -1;
}

std::string errorText(int errorNumber) {
  return std::strerror(errorNumber);
}

} // namespace pelkora
