#pragma once
// The system calls the account directory's files are read and written
// with, gathered in one object that is handed down explicitly. The plain
// object makes the real calls; a test derives from it to make one call fail
// (ENOSPC, EROFS) or to stop the process at a chosen call, without any
// global switch.

#include <cstddef>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace pelkora {

class FileOps {
public:
  virtual ~FileOps() = default;

  // Each behaves as the POSIX call of the same name: -1 and errno on failure.
  virtual int openAt(int dirFd, const char *path, int flags, mode_t mode);
  virtual int close(int fd);
  virtual ssize_t read(int fd, void *buffer, std::size_t size);
  virtual ssize_t write(int fd, const void *buffer, std::size_t size);
  virtual int fsync(int fd);
  // fdatasync: the bytes and what reading them back needs, not the times.
  virtual int dataSync(int fd);
  // syncfs: everything written to the file system that holds `fd`, at
  // once; one wait for the disk where a save would wait once a file.
  virtual int syncFileSystem(int fd);
  virtual int fstat(int fd, struct stat *info);
  virtual int fstatAt(int dirFd, const char *path, struct stat *info, int flags);
  virtual ssize_t readLinkAt(int dirFd, const char *path, char *buffer, std::size_t size);
  virtual int renameAt(int fromDir, const char *from, int toDir, const char *to);
  // Renames only when `to` does not exist (EEXIST otherwise). Where the file
  // system cannot rename that way, links `to` and then removes `from`.
  virtual int renameNoReplace(int fromDir, const char *from, int toDir, const char *to);
  // linkat without flags: a second name for the file, never following a
  // link at `from`.
  virtual int linkAt(int fromDir, const char *from, int toDir, const char *to);
  virtual int unlinkAt(int dirFd, const char *path, int flags);
  virtual int fchmod(int fd, mode_t mode);
  // fchmodat without flags: for a folder just made, which its mode from a
  // strict umask may keep even its maker from opening.
  virtual int fchmodAt(int dirFd, const char *path, mode_t mode);
  virtual int fchown(int fd, uid_t owner, gid_t group);
  virtual int mkdirAt(int dirFd, const char *path, mode_t mode);
  virtual int ftruncate(int fd, off_t length);
  // The inode flags of FS_IOC_GETFLAGS (immutable, append-only) in `flags`;
  // where the file system has none, 0 and flags 0.
  virtual int inodeFlags(int fd, int *flags);
  // The names in the folder `dirFd` ("." and ".." left out), in no order.
  // The descriptor stays open and its own.
  virtual int readDirectory(int dirFd, std::vector<std::string> &names);
};

// The system's text for an error number ("No space left on device").
std::string errorText(int errorNumber);

} // namespace pelkora
