#include "lists/insert_delete.h"

namespace pelkora {
} // namespace pelkora
