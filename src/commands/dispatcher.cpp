#include "commands/dispatcher.h"

namespace pelkora {
} // namespace pelkora
