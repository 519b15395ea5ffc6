#pragma once
// Start-up: the data files read, the title, the main screen.

#include "core/context.h"

#include <optional>
#include <string>
#include <vector>

namespace pelkora {

// Why the program must not start in `dir`: something stands where every
// save at quit would fail, so a month typed there could never be saved. In
// words, for one line on stderr before the terminal is touched.
std::optional<std::string> findStartObstacle(const std::filesystem::path &dir);
// Start values and the data files: an interrupted save finished or rolled
// back, the missing files created, all four read. On a file that cannot be
// created or used as a register, the error in words; the run must not go on,
// or its save would write over the user's file. The files that could not be
// read whole are added to `damaged`, for the save to keep as they were, and
// what each of the four held goes to `stamps`, for the save to tell whether
// another program has changed it since.
std::optional<std::string> loadAtStart(RegisterData &reg, const std::filesystem::path &dir,
                                       std::vector<DamagedFile> *damaged = nullptr,
                                       std::vector<FileStamp> *stamps = nullptr);
// The start's panels in turn, each taking its keys from the main loop: the
// title until a key (which is used up), the offer of an earlier run's
// unsaved work, then the main screen, with the statement's panel over it
// while a statement is loaded. The session file is kept from the main
// screen on.
void showStart(Context &ctx);
// Whether the caller has looked for a start obstacle already (the program
// does, before it takes the terminal), so that it is not looked for twice.
enum class Obstacles { NotLookedFor, LookedFor };
// All of the above, for a context whose console is ready.
std::optional<std::string> startUp(Context &ctx, Obstacles obstacles = Obstacles::NotLookedFor);

} // namespace pelkora
