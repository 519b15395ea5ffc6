#include "commands/charges.h"

#include "core/charge_rows.h"
#include "core/field_map.h"

namespace pelkora {

void showChargesPanel(Context &ctx) {
  Console &con = ctx.console;
  for (const ChargeField &field : kChargeFields) {
    con.placeCursor(field.row, kChargeLabelColumn);
    con.printText(chargeRowText(field.row, ctx.reg.*field.value), true);
  }
  ctx.reg.cursorRow = kFirstChargeRow;
}

} // namespace pelkora
