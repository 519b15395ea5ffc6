#pragma once
// What the two floor programs share: a file read whole before the
// measurement starts, and bytes written to the terminal until all are out.

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <string>

namespace floor_io {

inline std::string readAll(const char *path) {
  std::string bytes;
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return bytes;
  char buffer[8192];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
    bytes.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  return bytes;
}

// False when the terminal took no more.
inline bool writeAll(const std::string &bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (n <= 0)
      return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

} // namespace floor_io
