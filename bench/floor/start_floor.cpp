// The least a full-screen program linked as Pelkora is (the system's C++
// runtime and terminfo library, loaded at start) can do to show its first
// frame: look up the terminal's description, take the terminal raw and write
// bytes prepared beforehand, in one write. The start-up benchmark runs it
// beside Pelkora with the bytes of Pelkora's own title, so what Pelkora takes
// above it is the program's own start.
//   pelkora_start_floor FRAME_FILE
// It then waits for the signal that ends it.

#include "floor_io.h"

#include <curses.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <string>

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fputs("usage: pelkora_start_floor FRAME_FILE\n", stderr);
    return 2;
  }
  const std::string frame = floor_io::readAll(argv[1]);
  int error = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &error) != OK)
    return 1;
  termios raw{};
  if (::tcgetattr(STDIN_FILENO, &raw) != 0)
    return 1;
  ::cfmakeraw(&raw);
  raw.c_lflag |= ISIG;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  if (!floor_io::writeAll(frame))
    return 1;
  for (;;)
    ::pause();
}
