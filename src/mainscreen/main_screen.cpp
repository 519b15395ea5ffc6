#include "mainscreen/main_screen.h"

namespace pelkora {
} // namespace pelkora
