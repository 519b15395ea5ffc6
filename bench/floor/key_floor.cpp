// The least a full-screen program can do for a cursor key: read it from a
// raw terminal and write back bytes prepared beforehand, in one write. The
// benchmarks run it beside Pelkora and give it the bytes Pelkora answered
// each key with, so what Pelkora takes above it is the program's own work.
//   pelkora_key_floor DOWN_FILE UP_FILE
// Down (ESC [ B) is answered with the first file, Up (ESC [ A) with the
// second, anything else with nothing. It says READY once the terminal is raw.

#include "floor_io.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <string>

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fputs("usage: pelkora_key_floor DOWN_FILE UP_FILE\n", stderr);
    return 2;
  }
  const std::string down = floor_io::readAll(argv[1]), up = floor_io::readAll(argv[2]);
  termios saved{};
  if (::tcgetattr(STDIN_FILENO, &saved) != 0)
    return 1;
  termios raw = saved;
  ::cfmakeraw(&raw);
  raw.c_lflag |= ISIG; // the benchmark ends it with a signal
  ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  floor_io::writeAll("READY\r\n");
  char key[64];
  for (ssize_t n; (n = ::read(STDIN_FILENO, key, sizeof key)) > 0;) {
    const char last = key[n - 1];
    if (last == 'B')
      floor_io::writeAll(down);
    else if (last == 'A')
      floor_io::writeAll(up);
  }
  ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  return 0;
}
