// The least a full-screen program linked as Pelkora is (the system's C++
// runtime and terminfo library, loaded at start) can do to show its first
// frame: look up the terminal's description, take the terminal raw and write
// bytes prepared beforehand, in one write. The start-up benchmark runs it
// beside Pelkora with the bytes of Pelkora's own title, so what Pelkora takes
// above it is the program's own start.
//   pelkora_start_floor FRAME_FILE
// It then waits for the signal that ends it.

#include <curses.h>
#include <fcntl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <string>

namespace {

std::string readAll(const char *path) {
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

} // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fputs("usage: pelkora_start_floor FRAME_FILE\n", stderr);
    return 2;
  }
  const std::string frame = readAll(argv[1]);
  int error = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &error) != OK)
    return 1;
  termios raw{};
  if (::tcgetattr(STDIN_FILENO, &raw) != 0)
    return 1;
  ::cfmakeraw(&raw);
  raw.c_lflag |= ISIG;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  std::size_t done = 0;
  while (done < frame.size()) {
    const ssize_t n = ::write(STDOUT_FILENO, frame.data() + done, frame.size() - done);
    if (n <= 0)
      return 1;
    done += static_cast<std::size_t>(n);
  }
  for (;;)
    ::pause();
}
