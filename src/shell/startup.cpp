#include "shell/startup.h"

namespace pelkora {
std::optional<std::string> startUp(Context &) { return std::nullopt; }
void routeKey(Context &, Key) {}
void mainKeyLoop(Context &) {}
void confirmQuit(Context &) {}
} // namespace pelkora
