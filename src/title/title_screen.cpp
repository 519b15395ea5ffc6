#include "title/title_screen.h"

namespace pelkora {
} // namespace pelkora
