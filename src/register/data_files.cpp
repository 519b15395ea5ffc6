#include "register/data_files.h"

namespace pelkora {
} // namespace pelkora
