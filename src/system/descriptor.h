#pragma once
// A descriptor that closes itself, and the loops that read and write one
// whole through interruptions and short counts. Every descriptor the
// program opens is held in one, so that no way out of a function leaves it
// open.

#include "system/file_ops.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace pelkora {

// Owns one descriptor (-1 for none) and closes it when it goes out of scope.
// Given `ops`, it closes through them, so that a test's system calls see the
// close and can make it fail; otherwise with close(2).
class Fd {
public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(FileOps &ops, int fd) : ops_(&ops), fd_(fd) {}
  Fd(Fd &&other) noexcept;
  Fd &operator=(Fd &&other) noexcept;
  Fd(const Fd &) = delete;
  Fd &operator=(const Fd &) = delete;
  ~Fd() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes at once and tells whether it went well: some file systems report
  // a failed write only here. False for no descriptor.
  bool closeNow();
  // From now on closed with close(2) rather than through the calls it was
  // opened with: for a descriptor kept open longer than they may live.
  void closeWithoutOps() { ops_ = nullptr; }

private:
  void reset();
  int closeFd(int fd);

  FileOps *ops_ = nullptr;
  int fd_ = -1;
};

// Writes every byte of `bytes`, through interruptions and short writes;
// false with errno set on an error, EIO for a write that takes nothing.
bool writeAll(FileOps &ops, int fd, std::string_view bytes);
// Reads to the end into `out`, through interruptions; false with errno set
// on an error, EFBIG as soon as more than `limit` bytes came. `expected`,
// the size the file had when it was looked at, saves the reads of a file
// read in pieces; a file that has grown or shrunk since is read all the same.
bool readAll(FileOps &ops, int fd, std::size_t limit, std::string &out,
             std::size_t expected = 4096);
// Flushes a directory's entries to disk. A directory that cannot be flushed
// (EINVAL: the file system keeps nothing to flush) counts as flushed.
bool syncDirectory(FileOps &ops, int dirFd);

} // namespace pelkora
