#include "editing/fields.h"

namespace pelkora {
void highlightField(Context &, int, int) {}
} // namespace pelkora
