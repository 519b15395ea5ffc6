// Program entry: arguments, the directory lock, the data files, the
// terminal, the run; or the undo of the last save.

#include "core/context.h"
#include "shell/key_loop.h"
#include "shell/startup.h"
#include "shell/undo.h"
#include "storage/directory_lock.h"
#include "terminal/terminal_backend.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

int main(int argc, char **argv) {
  bool undo = false;
  if (argc > 1) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
      std::puts("Usage: pelkora [--undo]\n"
                "Reconciles the checkbook kept in the current directory with the bank "
                "statement.\nThe keys are shown on screen; F10 shows the help.\n\n"
                "  --undo     put back the data files as they were before the last save\n"
                "             (asks first; a second --undo puts them back again)\n"
                "  --help     show this help\n"
                "  --version  show the version");
      return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
      std::puts("pelkora " PELKORA_VERSION);
      return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--undo") == 0) {
      undo = true;
    } else {
      std::fprintf(stderr, "Usage: pelkora [--undo]   (try --help)\n");
      return 2;
    }
  }

  // One copy per directory: a second one would write over the first's save.
  pelkora::DirectoryLock lock(".");
  if (!lock.held()) {
    std::fprintf(stderr, "pelkora: %s\n", lock.error().c_str());
    return 1;
  }
  if (undo) {
    pelkora::FileOps ops;
    return pelkora::runUndo(".", stdin, stdout, stderr, pelkora::localNow(), ops);
  }
  // Before the terminal, so that the refusal is a plain line on stderr.
  if (auto obstacle = pelkora::findStartObstacle(".")) {
    std::fprintf(stderr, "pelkora: %s\n", obstacle->c_str());
    return 1;
  }
  std::vector<std::string> notes;
  try {
    // The terminal first: where it cannot be used, no file is touched.
    pelkora::TerminalBackend backend;
    pelkora::Console console(backend);
    pelkora::Context ctx(console);
    if (auto error = pelkora::loadAtStart(ctx.reg, ".", &ctx.damaged))
      throw std::runtime_error(*error);
    pelkora::showStart(ctx);
    pelkora::mainKeyLoop(ctx);
    notes = std::move(ctx.notesAtExit);
  } catch (const std::exception &e) {
    // The backend is gone by now and the terminal is restored.
    std::fprintf(stderr, "pelkora: %s\n", e.what());
    return 1;
  }
  // Said once the terminal is restored, where it stays readable.
  for (const std::string &note : notes)
    std::fprintf(stderr, "pelkora: %s\n", note.c_str());
  return 0;
}
