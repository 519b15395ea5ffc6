#include "storage/directory_lock.h"

#include "system/file_ops.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

namespace pelkora {

DirectoryLock::DirectoryLock(const std::filesystem::path &dir)
    : fd_(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
  if (!fd_.valid()) {
    error_ = "cannot open the data directory: " + errorText(errno);
    return;
  }
  int result;
  do
    result = ::flock(fd_.get(), LOCK_EX | LOCK_NB);
  while (result != 0 && errno == EINTR);
  // A file system without locks cannot keep a second run out; refusing to
  // run there at all would help no one.
  const bool noLocksHere = result != 0 && (errno == ENOLCK || errno == EOPNOTSUPP);
  if (result == 0 || noLocksHere)
    held_ = true;
  else if (errno == EWOULDBLOCK)
    error_ = "another Pelkora is already running in this directory";
  else
    error_ = "cannot lock the data directory: " + errorText(errno);
}

bool DirectoryLock::enter() const {
  return fd_.valid() && ::fchdir(fd_.get()) == 0;
}

DirectoryLock::DirectoryLock(DirectoryLock &&other) noexcept
    : fd_(std::move(other.fd_)), held_(std::exchange(other.held_, false)),
      error_(std::move(other.error_)) {}

} // namespace pelkora
