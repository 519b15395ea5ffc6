#include "lists/paging.h"

namespace pelkora {
} // namespace pelkora
