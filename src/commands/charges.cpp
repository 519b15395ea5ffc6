#include "commands/charges.h"

namespace pelkora {
} // namespace pelkora
