#include "editing/movement.h"

#include "core/field_map.h"
#include "core/fields.h"
#include "editing/sides.h"
#include "lists/insert_delete.h"
#include "lists/numbering.h"
#include "screen/keys.h"

namespace pelkora {

void commitAndGoTo(Context &ctx, int column) {
  commitFieldUnderCursor(ctx);
  ctx.reg.cursorColumn = column;
}

void commitAndGoDown(Context &ctx) {
  commitFieldUnderCursor(ctx);
  ++ctx.reg.cursorRow;
}

void completeCheckAndGoDown(Context &ctx) {
  RegisterData &reg = ctx.reg;
  const int numberColumn = checkColumn(checkSideOf(reg.cursorColumn), FieldKind::Number);
  proposeInto(ctx, {reg.cursorRow, reg.cursorColumn}, {reg.cursorRow + 1, numberColumn});
  commitAndGoDown(ctx);
}

void completeLeftColumn(Context &ctx) {
  RegisterData &reg = ctx.reg;
  commitFieldUnderCursor(ctx);
  proposeInto(ctx, {reg.cursorRow, reg.cursorColumn}, {kFirstListRow, col::RightNumber});
  reg.cursorRow = kFirstListRow;
  reg.cursorColumn = col::RightAmount;
}

// Discard and delete act on the entry under the cursor and close the gap;
// the field then shows the entry that moved up into its row, plain.
static void discardAndShowPlain(Context &ctx) {
  discardBlankEntry(ctx);
  showFieldPlain(ctx, ctx.reg.cursorRow, ctx.reg.cursorColumn);
}

void deleteAndShowPlain(Context &ctx) {
  deleteEntry(ctx);
  showFieldPlain(ctx, ctx.reg.cursorRow, ctx.reg.cursorColumn);
}

void discardOrBeep(Context &ctx) {
  inListUnderCursor(ctx) ? discardAndShowPlain(ctx) : warningBeep(ctx);
}

void deleteOrBeep(Context &ctx) {
  inListUnderCursor(ctx) ? deleteAndShowPlain(ctx) : warningBeep(ctx);
}

namespace {

// The terms the movement rules are written in, for the field under the cursor.

bool blankHere(const Context &ctx) {
  return blankUnderCursor(ctx);
}
bool inList(const Context &ctx) {
  return inListUnderCursor(ctx);
}
bool blankAt(const Context &ctx, int row, int column) {
  return isBlank(readField(ctx, row, column));
}

void beep(Context &ctx) {
  warningBeep(ctx);
}
void up(Context &ctx) {
  --ctx.reg.cursorRow;
}
void down(Context &ctx) {
  ++ctx.reg.cursorRow;
}
void goTo(Context &ctx, int row, int column) {
  ctx.reg.cursorRow = row;
  ctx.reg.cursorColumn = column;
}

// Row of the last entry of the list in a mark column.
int lastMarkRow(const RegisterData &reg, int column) {
  const auto list = listOfColumn(column);
  return list ? rowOfSlot(reg.checkPageStart, column, listCount(reg, *list) - 1) : 0;
}
bool onLastMarkRow(const Context &ctx) {
  return ctx.reg.cursorRow >= lastMarkRow(ctx.reg, ctx.reg.cursorColumn);
}

// ---- Up -------------------------------------------------------------------

void upCommitOrPlain(Context &ctx) {
  if (!blankHere(ctx))
    commitFieldUnderCursor(ctx);
  up(ctx);
}

void upDiscardingBlank(Context &ctx) {
  if (blankHere(ctx)) {
    if (inList(ctx))
      discardAndShowPlain(ctx);
  } else {
    commitFieldUnderCursor(ctx);
  }
  up(ctx);
}

// From the bottom row a blank field is left as it is, except the number of a
// check of the list erased on screen: its stored number is shown again, as
// on the rows above, so that the check never shows without the number it is
// saved with.
void upFromBottomNumber(Context &ctx) {
  const auto entry = entryOfField(ctx.reg, ctx.reg.cursorRow, ctx.reg.cursorColumn);
  if (blankHere(ctx) && inList(ctx) && !isInsertedEntry(ctx, entry->list, entry->slot))
    discardAndShowPlain(ctx);
  upCommitOrPlain(ctx);
}

// ---- Down -----------------------------------------------------------------

void downCheckAmount(Context &ctx) {
  if (blankHere(ctx))
    return beep(ctx);
  completeCheckAndGoDown(ctx);
}

void downLeftAmountBottom(Context &ctx) {
  if (blankHere(ctx))
    return beep(ctx);
  completeLeftColumn(ctx);
}

void downRightAmountBottom(Context &ctx) {
  if (ctx.reg.checkCount >= kMaxChecks - 1)
    commitFieldUnderCursor(ctx);
  beep(ctx);
}

// Down from a number field moves only onto a row whose number is filled.
void downNumber(Context &ctx) {
  if (blankHere(ctx)) {
    discardOrBeep(ctx);
    if (ctx.reg.cursorRow == kFirstListRow)
      return;
  }
  if (blankAt(ctx, ctx.reg.cursorRow + 1, ctx.reg.cursorColumn))
    return beep(ctx);
  commitAndGoDown(ctx);
}

void downLeftNumberBottom(Context &ctx) {
  if (blankHere(ctx))
    return discardOrBeep(ctx);
  if (blankAt(ctx, kFirstListRow, col::RightNumber))
    return beep(ctx);
  commitFieldUnderCursor(ctx);
  goTo(ctx, kFirstListRow, col::RightNumber);
}

void downRightNumberBottom(Context &ctx) {
  if (blankHere(ctx))
    discardOrBeep(ctx);
  beep(ctx);
}

void downEntryAmount(Context &ctx) {
  if (blankHere(ctx)) {
    if (!inList(ctx))
      return beep(ctx);
    discardAndShowPlain(ctx);
    return down(ctx);
  }
  commitAndGoDown(ctx);
}

void downMark(Context &ctx) {
  onLastMarkRow(ctx) ? beep(ctx) : down(ctx);
}

void downLeftMarkBottom(Context &ctx) {
  if (onLastMarkRow(ctx))
    return beep(ctx);
  goTo(ctx, kFirstListRow, col::RightMark);
}

// The Other panel stores the value left and goes round its four rows.
void upOtherPanel(Context &ctx) {
  storeFieldUnderCursor(ctx);
  ctx.reg.cursorRow = chargeRowAbove(ctx.reg.cursorRow);
}
void downOtherPanel(Context &ctx) {
  storeFieldUnderCursor(ctx);
  ctx.reg.cursorRow = chargeRowBelow(ctx.reg.cursorRow);
}

using Rule = void (*)(Context &);

// One row per column, one rule per key and row band, as the movement tables
// are laid out: Up on row 4, rows 5-22, row 23; Down on rows 4-22, row 23.
// The Other panel has no row bands: its rules hold on each of its rows.
struct VerticalRules {
  int column;
  Rule upTop, upMiddle, upBottom;
  Rule downMiddle, downBottom;
};

constexpr VerticalRules kVertical[] = {
    {col::LeftNumber, beep, upDiscardingBlank, upFromBottomNumber, downNumber,
     downLeftNumberBottom},
    {col::RightNumber, beep, upDiscardingBlank, upFromBottomNumber, downNumber,
     downRightNumberBottom},
    {col::LeftAmount, beep, upCommitOrPlain, upCommitOrPlain, downCheckAmount,
     downLeftAmountBottom},
    {col::RightAmount, beep, upCommitOrPlain, upCommitOrPlain, downCheckAmount,
     downRightAmountBottom},
    {col::AtmAmount, beep, upDiscardingBlank, upCommitOrPlain, downEntryAmount, beep},
    {col::DepositAmount, beep, upDiscardingBlank, upCommitOrPlain, downEntryAmount, beep},
    {col::LeftMark, beep, up, up, downMark, downLeftMarkBottom},
    {col::RightMark, beep, up, up, downMark, beep},
    {col::AtmMark, beep, up, up, downMark, beep},
    {col::DepositMark, beep, up, up, downMark, beep},
    {col::Charge, upOtherPanel, upOtherPanel, upOtherPanel, downOtherPanel, downOtherPanel},
};

// ---- Left and Right ---------------------------------------------------------

void rightFromLeftNumber(Context &ctx) {
  if (blankHere(ctx))
    return deleteOrBeep(ctx);
  commitAndGoTo(ctx, col::LeftAmount);
}

// From the left amount or the ATM amount towards the right check column: onto
// its number field's row when that row is numbered, else to the first empty
// slot when the column holds checks, else on to the next list.
void towardsRightAmounts(Context &ctx, int columnWhenNumbered, std::uint8_t fallbackKey,
                         bool setRightColumnFirst) {
  if (!blankAt(ctx, ctx.reg.cursorRow, col::RightNumber))
    return commitAndGoTo(ctx, columnWhenNumbered);
  if (lastRightRow(ctx.reg) > 0) {
    commitFieldUnderCursor(ctx);
    if (setRightColumnFirst)
      ctx.reg.cursorColumn = col::RightAmount;
    return placeAtFirstEmptySlot(ctx);
  }
  commitFieldUnderCursor(ctx);
  goToSide(ctx, fallbackKey);
}

void rightFromLeftAmount(Context &ctx) {
  towardsRightAmounts(ctx, col::RightNumber, scan::F2, false);
}
void leftFromAtmAmount(Context &ctx) {
  towardsRightAmounts(ctx, col::RightAmount, scan::F1, true);
}

void sidewaysFromRightNumber(Context &ctx, int column) {
  if (blankHere(ctx))
    return deleteOrBeep(ctx);
  commitAndGoTo(ctx, column);
}
void leftFromRightNumber(Context &ctx) {
  sidewaysFromRightNumber(ctx, col::LeftAmount);
}
void rightFromRightNumber(Context &ctx) {
  sidewaysFromRightNumber(ctx, col::RightAmount);
}

// Committed like Left from the left amount: an amount typed into a slot that
// held none (the first empty slot, a new check, a voided one) and left on
// screen uncommitted would be shown but never saved.
void leftFromRightAmount(Context &ctx) {
  commitAndGoTo(ctx, col::RightNumber);
}

// The mark track: towards the right check column's marks, else to F4.
void towardsRightMarks(Context &ctx) {
  if (!blankAt(ctx, ctx.reg.cursorRow, col::RightNumber)) {
    ctx.reg.cursorColumn = col::RightMark;
    return;
  }
  if (lastRightRow(ctx.reg) > 0)
    return goTo(ctx, kFirstListRow, col::RightMark);
  goToSide(ctx, scan::F4);
}

void leftToNumber(Context &ctx) {
  commitAndGoTo(ctx, col::LeftNumber);
}
void toLeftMarks(Context &ctx) {
  ctx.reg.cursorColumn = col::LeftMark;
}
void keyF2(Context &ctx) {
  goToSide(ctx, scan::F2);
}
void keyF3(Context &ctx) {
  goToSide(ctx, scan::F3);
}
void keyF5(Context &ctx) {
  goToSide(ctx, scan::F5);
}
void keyF6(Context &ctx) {
  goToSide(ctx, scan::F6);
}

struct HorizontalRules {
  int column;
  Rule left, right;
};

constexpr HorizontalRules kHorizontal[] = {
    {col::LeftNumber, beep, rightFromLeftNumber},
    {col::LeftAmount, leftToNumber, rightFromLeftAmount},
    {col::RightNumber, leftFromRightNumber, rightFromRightNumber},
    {col::RightAmount, leftFromRightAmount, keyF2},
    {col::AtmAmount, leftFromAtmAmount, keyF3},
    {col::DepositAmount, keyF2, beep},
    {col::LeftMark, beep, towardsRightMarks},
    {col::RightMark, toLeftMarks, keyF5},
    {col::AtmMark, towardsRightMarks, keyF6},
    {col::DepositMark, keyF5, beep},
};

} // namespace

void moveVertically(Context &ctx, std::uint8_t scanCode) {
  const int row = ctx.reg.cursorRow;
  const int column = ctx.reg.cursorColumn;
  const bool isUp = scanCode == scan::Up;
  for (const VerticalRules &rules : kVertical) {
    if (rules.column != column)
      continue;
    if (isUp)
      return (row <= kFirstListRow  ? rules.upTop
              : row >= kLastListRow ? rules.upBottom
                                    : rules.upMiddle)(ctx);
    return (row >= kLastListRow ? rules.downBottom : rules.downMiddle)(ctx);
  }
  beep(ctx);
}

void moveHorizontally(Context &ctx, std::uint8_t scanCode) {
  const int column = ctx.reg.cursorColumn;
  for (const HorizontalRules &rules : kHorizontal)
    if (rules.column == column)
      return (scanCode == scan::Left ? rules.left : rules.right)(ctx);
  beep(ctx);
}

void moveCursor(Context &ctx, std::uint8_t scanCode) {
  if (ctx.reg.cursorColumn == col::None)
    return;
  showFieldPlain(ctx, ctx.reg.cursorRow, ctx.reg.cursorColumn);
  if (scanCode == scan::Left || scanCode == scan::Right)
    moveHorizontally(ctx, scanCode);
  else
    moveVertically(ctx, scanCode);
  highlightField(ctx, ctx.reg.cursorRow, ctx.reg.cursorColumn);
  clearEntryBuffer(ctx);
}

} // namespace pelkora
