#include "editing/field_entry.h"

namespace pelkora {
} // namespace pelkora
