#include "commands/help.h"

namespace pelkora {
} // namespace pelkora
