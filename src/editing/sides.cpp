#include "editing/sides.h"

#include "core/field_map.h"
#include "core/fields.h"
#include "lists/insert_delete.h"
#include "lists/numbering.h"
#include "lists/paging.h"
#include "screen/keys.h"

namespace pelkora {

namespace {

// To the amount of the list's first empty slot.
void toEntryList(Context &ctx, ListId list) {
  commitUnlessOtherPanel(ctx);
  ctx.reg.cursorRow = firstEmptyEntryRow(ctx.reg, list);
  ctx.reg.cursorColumn = listColumn(list, FieldKind::Amount);
}

// The statement side commits too, so digits typed just before are kept.
void toMarks(Context &ctx, int column) {
  commitUnlessOtherPanel(ctx);
  ctx.reg.cursorRow = kFirstListRow;
  ctx.reg.cursorColumn = column;
}

} // namespace

void toChecks(Context &ctx) {
  RegisterData &reg = ctx.reg;
  commitUnlessOtherPanel(ctx);
  reg.cursorColumn = col::LeftAmount;
  if (reg.checkPageStart != lastPageStart(reg)) {
    reg.cursorRow = kFirstListRow;
    return;
  }
  if (reg.checkCount >= kMaxChecks) {
    reg.cursorRow = kLastListRow;
    reg.cursorColumn = col::RightAmount;
    return;
  }
  placeAtFirstEmptySlot(ctx);
}

void removeBlankEntry(Context &ctx) {
  const int column = ctx.reg.cursorColumn;
  const bool entryAmount = isAmountColumn(column) && checkSideOf(column) == CheckSide::None;
  if (!(isNumberColumn(column) || entryAmount) || !blankUnderCursor(ctx))
    return;
  if (inListUnderCursor(ctx))
    discardBlankEntry(ctx);
  else if (isNumberColumn(column))
    warningBeep(ctx);
}

void goToSide(Context &ctx, std::uint8_t key) {
  RegisterData &reg = ctx.reg;
  reg.activeFunctionKey = key;
  const int oldRow = reg.cursorRow, oldColumn = reg.cursorColumn;
  removeBlankEntry(ctx);

  switch (key) {
  case scan::F1:
    toChecks(ctx);
    break;
  case scan::F2:
    toEntryList(ctx, ListId::Atm);
    break;
  case scan::F3:
    toEntryList(ctx, ListId::Deposits);
    break;
  case scan::F4:
    toMarks(ctx, col::LeftMark);
    break;
  case scan::F5:
    toMarks(ctx, col::AtmMark);
    break;
  case scan::F6:
    toMarks(ctx, col::DepositMark);
    break;
  }
  // Leaving the old field shows it in the text colours again. It is read
  // back now, not before the key's action, so a number the action has just
  // shown in that very field stays.
  showFieldPlain(ctx, oldRow, oldColumn);
  highlightField(ctx, reg.cursorRow, reg.cursorColumn);
  clearEntryBuffer(ctx);
}

} // namespace pelkora
