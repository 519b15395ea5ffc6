#include "commands/help.h"

// Placeholder until the help viewer lands.
namespace pelkora {
void showHelp(Context &) {}
} // namespace pelkora
