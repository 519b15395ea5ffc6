#include "editing/fields.h"

namespace pelkora {
} // namespace pelkora
