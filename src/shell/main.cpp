// Program entry: arguments, the terminal, the run.

#include "screen/ncurses_backend.h"
#include "shell/context.h"
#include "shell/startup.h"

#include <cstdio>
#include <cstring>
#include <exception>

int main(int argc, char **argv) {
  if (argc > 1) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
      std::puts("Usage: pelkora\n"
                "Reconcile the checkbook kept in the current directory against the bank "
                "statement.\nThe keys are listed on screen; F10 shows the help.");
      return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
      std::puts("pelkora " PELKORA_VERSION);
      return 0;
    }
    std::fprintf(stderr, "Usage: pelkora   (takes no arguments; try --help)\n");
    return 2;
  }
  try {
    pelkora::NcursesBackend backend;
    pelkora::Console console(backend);
    pelkora::Context ctx(console);
    if (auto error = pelkora::startUp(ctx)) {
      // The backend's destructor gives the terminal back before we print.
      throw std::runtime_error(*error);
    }
    pelkora::mainKeyLoop(ctx);
  } catch (const std::exception &e) {
    std::fprintf(stderr, "pelkora: %s\n", e.what());
    return 1;
  }
  return 0;
}
