#include "commands/summary.h"

namespace pelkora {
} // namespace pelkora
