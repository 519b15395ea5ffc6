#include "commands/colour_settings.h"

namespace pelkora {
} // namespace pelkora
