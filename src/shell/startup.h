#pragma once
// Start-up: the data files read, the title, the main screen.

#include "core/context.h"

#include <optional>
#include <string>

namespace pelkora {

// Start values and the data files: an interrupted save finished or rolled
// back, the missing files created, all four read. On a file that cannot be
// created or used as a register, the error in words; the run must not go on,
// or its save would write over the user's file.
std::optional<std::string> loadAtStart(RegisterData &reg, const std::filesystem::path &dir);
// The title until a key (which is used up), the unsaved work of an earlier
// run offered back, then the main screen; the session file is kept from here.
void showStart(Context &ctx);
// Both of the above, for a context whose console is ready.
std::optional<std::string> startUp(Context &ctx);

} // namespace pelkora
