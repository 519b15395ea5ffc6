#include "lists/numbering.h"

namespace pelkora {
} // namespace pelkora
