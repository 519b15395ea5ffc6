#include "system/descriptor.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>
#include <utility>

namespace pelkora {

Fd::Fd(Fd &&other) noexcept : ops_(other.ops_), fd_(std::exchange(other.fd_, -1)) {}

Fd &Fd::operator=(Fd &&other) noexcept {
  if (this != &other) {
    reset();
    ops_ = other.ops_;
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

bool Fd::closeNow() {
  if (fd_ < 0)
    return false;
  return closeFd(std::exchange(fd_, -1)) == 0;
}

void Fd::reset() {
  if (fd_ >= 0)
    closeFd(std::exchange(fd_, -1));
}

// A close interrupted by a signal has still released the descriptor on
// Linux, so neither way retries it.
int Fd::closeFd(int fd) {
  return ops_ ? ops_->close(fd) : ::close(fd);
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

bool readAll(FileOps &ops, int fd, std::size_t limit, std::string &out, std::size_t expected) {
  // Read straight into the string: room for what is expected and one byte
  // more, where the end shows, and twice the room whenever it fills.
  out.assign(std::min(expected, limit) + 1, '\0');
  std::size_t filled = 0;
  for (;;) {
    if (filled == out.size())
      out.resize(out.size() * 2);
    const ssize_t n = ops.read(fd, out.data() + filled, out.size() - filled);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN)
        continue;
      out.resize(filled);
      return false;
    }
    if (n == 0) {
      out.resize(filled);
      return true;
    }
    filled += static_cast<std::size_t>(n);
    if (filled > limit) {
      out.resize(filled);
      errno = EFBIG;
      return false;
    }
  }
}

bool syncDirectory(FileOps &ops, int dirFd) {
  return ops.fsync(dirFd) == 0 || errno == EINVAL;
}

} // namespace pelkora
