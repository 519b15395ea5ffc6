#include "commands/charges.h"

#include "core/charge_rows.h"
#include "core/field_map.h"
#include "core/fields.h"

namespace pelkora {

namespace {

void openOtherCharges(Context &ctx) {
  saveUnder(ctx, kOtherPanel);
  showFieldPlain(ctx, ctx.reg.cursorRow, ctx.reg.cursorColumn);
  frameRect(ctx, kOtherPanel);
  ctx.reg.cursorColumn = col::Charge;
}

void drawOtherCharges(Context &ctx) {
  showChargesPanel(ctx);
  highlightField(ctx, kFirstChargeRow, col::Charge);
}

// The cursor stands on one of the panel's fields: its text goes into the
// charge or balance of that row, whatever key closes the panel.
void closeOtherCharges(Context &ctx, Key) {
  storeField(ctx, ctx.reg.cursorRow, ctx.reg.cursorColumn);
  restoreUnder(ctx, kOtherPanel);
}

} // namespace

const Panel kOtherChargesPanel = {openOtherCharges, drawOtherCharges, nullptr, closeOtherCharges};

void showChargesPanel(Context &ctx) {
  Console &con = ctx.console;
  for (const ChargeField &field : kChargeFields) {
    con.placeCursor(field.row, kChargeLabelColumn);
    con.printText(chargeRowText(field.row, ctx.reg.*field.value), true);
  }
  ctx.reg.cursorRow = kFirstChargeRow;
}

} // namespace pelkora
