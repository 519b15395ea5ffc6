#include "commands/charges.h"

// Placeholder until the Other panel lands.
namespace pelkora {
void showChargesPanel(Context &ctx) {
  ctx.reg.cursorRow = 7;
}
} // namespace pelkora
