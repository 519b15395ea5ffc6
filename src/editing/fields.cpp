#include "editing/fields.h"

#include "commands/dispatcher.h"
#include "editing/field_entry.h"
#include "lists/insert_delete.h"
#include "lists/numbering.h"
#include "register/amount.h"
#include "screen/keys.h"

#include <algorithm>

namespace pelkora {

int fieldWidth(int column) {
  switch (column) {
  case 20:
  case 39:
    return 4;
  case 25:
  case 44:
  case 56:
  case 60:
  case 69:
    return 9;
  }
  return 1;
}

bool isBlank(std::string_view text) {
  return text.find_first_not_of(' ') == std::string_view::npos;
}

std::string readField(const Context &ctx, int row, int column) {
  std::string text;
  if (column == 0)
    return text;
  const int width = fieldWidth(column);
  for (int c = column; c < column + width; ++c)
    if (auto ch = ctx.console.readScreenChar(row, c))
      text.push_back(static_cast<char>(*ch));
  // A number or amount of a list never written shows nothing, and reads so:
  // otherwise the first commit would count a slot nobody typed into. A mark
  // keeps its code 0, which tells a check never ticked from one whose tick
  // was taken away; the Other panel's field, drawn whole, passes over the
  // ATM marks when the panel is closed and leaves them as they are.
  if (width > 1 && column != 60)
    std::replace(text.begin(), text.end(), '\0', ' ');
  return text;
}

void highlightField(Context &ctx, int row, int column) {
  if (column == 0)
    return;
  const ColourSettings &col = ctx.reg.colours;
  ctx.console.setColours(col.foreground + 16, col.cursor);
  ctx.console.placeCursor(row, column);
  std::string text = readField(ctx, row, column);
  if (isBlank(text))
    text = std::string(fieldWidth(column), ' ');
  ctx.console.printText(text, false);
  setTextColours(ctx);
}

void showFieldPlain(Context &ctx, int row, int column) {
  if (column == 0)
    return;
  printAt(ctx, row, column, readField(ctx, row, column));
}

bool listOfColumn(int column, ListId &list) {
  switch (column) {
  case 18:
  case 20:
  case 25:
  case 37:
  case 39:
  case 44:
    list = ListId::Checks;
    return true;
  case 56:
  case 66:
    list = ListId::Atm;
    return true;
  case 69:
  case 79:
    list = ListId::Deposits;
    return true;
  }
  return false;
}

int slotOfField(const RegisterData &reg, int row, int column) {
  switch (column) {
  case 18:
  case 20:
  case 25:
    return reg.checkPageStart + row - 4;
  case 37:
  case 39:
  case 44:
    return reg.checkPageStart + 20 + row - 4;
  }
  return row - 4;
}

namespace {

// The terms the movement rules are written in, for the field under the cursor.

bool blankHere(const Context &ctx) {
  return isBlank(readField(ctx, ctx.reg.cursorRow, ctx.reg.cursorColumn));
}

bool inList(const Context &ctx) {
  ListId list;
  if (!listOfColumn(ctx.reg.cursorColumn, list))
    return false;
  return slotOfField(ctx.reg, ctx.reg.cursorRow, ctx.reg.cursorColumn) < listCount(ctx.reg, list);
}

void commitHere(Context &ctx) {
  commitField(ctx, ctx.reg.cursorRow, ctx.reg.cursorColumn);
}
void storeHere(Context &ctx) {
  storeField(ctx, ctx.reg.cursorRow, ctx.reg.cursorColumn);
}

void discardHere(Context &ctx) {
  discardBlankEntry(ctx);
  showFieldPlain(ctx, ctx.reg.cursorRow, ctx.reg.cursorColumn);
}

void deleteHere(Context &ctx) {
  deleteEntry(ctx);
  showFieldPlain(ctx, ctx.reg.cursorRow, ctx.reg.cursorColumn);
}

// Stores the proposal for the check after the one under the cursor and shows
// it in the number field the cursor is about to enter.
void proposeInto(Context &ctx, int row, int column) {
  const std::string number = proposeNextNumber(ctx, ctx.reg.cursorRow, ctx.reg.cursorColumn);
  printAt(ctx, row, column, number);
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
  switch (column) {
  case 18:
    return reg.checkCount - reg.checkPageStart + 3;
  case 37:
    return reg.checkCount - reg.checkPageStart - 17;
  case 66:
    return reg.atmCount + 3;
  case 79:
    return reg.depositCount + 3;
  }
  return 0;
}
bool onLastMarkRow(const Context &ctx) {
  return ctx.reg.cursorRow >= lastMarkRow(ctx.reg, ctx.reg.cursorColumn);
}

// ---- Up -------------------------------------------------------------------

void upCommitOrPlain(Context &ctx) {
  if (!blankHere(ctx))
    commitHere(ctx);
  up(ctx);
}

void upDiscardingBlank(Context &ctx) {
  if (blankHere(ctx)) {
    if (inList(ctx))
      discardHere(ctx);
  } else {
    commitHere(ctx);
  }
  up(ctx);
}

void upOtherPanel(Context &ctx) {
  storeHere(ctx);
  ctx.reg.cursorRow = ctx.reg.cursorRow == 7 ? 13 : ctx.reg.cursorRow - 2;
}

// ---- Down -----------------------------------------------------------------

void downLeftAmount(Context &ctx) {
  if (blankHere(ctx))
    return beep(ctx);
  proposeInto(ctx, ctx.reg.cursorRow + 1, 20);
  commitHere(ctx);
  down(ctx);
}

void downLeftAmountBottom(Context &ctx) {
  if (blankHere(ctx))
    return beep(ctx);
  commitHere(ctx);
  proposeInto(ctx, 4, 39);
  goTo(ctx, 4, 44);
}

void downRightAmount(Context &ctx) {
  if (blankHere(ctx))
    return beep(ctx);
  proposeInto(ctx, ctx.reg.cursorRow + 1, 39);
  commitHere(ctx);
  down(ctx);
}

void downRightAmountBottom(Context &ctx) {
  if (ctx.reg.checkCount >= 199)
    commitHere(ctx);
  beep(ctx);
}

// Down from a number field moves only onto a row whose number is filled.
void downNumber(Context &ctx) {
  if (blankHere(ctx)) {
    if (inList(ctx))
      discardHere(ctx);
    else
      beep(ctx);
    if (ctx.reg.cursorRow == 4)
      return;
  }
  if (isBlank(readField(ctx, ctx.reg.cursorRow + 1, ctx.reg.cursorColumn)))
    return beep(ctx);
  commitHere(ctx);
  down(ctx);
}

void downLeftNumberBottom(Context &ctx) {
  if (blankHere(ctx))
    return inList(ctx) ? discardHere(ctx) : beep(ctx);
  if (isBlank(readField(ctx, 4, 39)))
    return beep(ctx);
  commitHere(ctx);
  goTo(ctx, 4, 39);
}

void downRightNumberBottom(Context &ctx) {
  if (blankHere(ctx)) {
    if (inList(ctx))
      discardHere(ctx);
    else
      beep(ctx);
  }
  beep(ctx);
}

void downEntryAmount(Context &ctx) {
  if (blankHere(ctx)) {
    if (!inList(ctx))
      return beep(ctx);
    discardHere(ctx);
    return down(ctx);
  }
  commitHere(ctx);
  down(ctx);
}

void downMark(Context &ctx) {
  onLastMarkRow(ctx) ? beep(ctx) : down(ctx);
}

void downLeftMarkBottom(Context &ctx) {
  if (onLastMarkRow(ctx))
    return beep(ctx);
  goTo(ctx, 4, 37);
}

void downOtherPanel(Context &ctx) {
  storeHere(ctx);
  ctx.reg.cursorRow = ctx.reg.cursorRow == 13 ? 7 : ctx.reg.cursorRow + 2;
}

using Rule = void (*)(Context &);

// One row per column, one rule per key and row band, as the movement tables
// are laid out: Up on row 4, rows 5-22, row 23; Down on rows 4-22, row 23.
struct VerticalRules {
  int column;
  Rule upTop, upMiddle, upBottom;
  Rule downMiddle, downBottom;
};

constexpr VerticalRules kVertical[] = {
    {20, beep, upDiscardingBlank, upCommitOrPlain, downNumber, downLeftNumberBottom},
    {39, beep, upDiscardingBlank, upCommitOrPlain, downNumber, downRightNumberBottom},
    {25, beep, upCommitOrPlain, upCommitOrPlain, downLeftAmount, downLeftAmountBottom},
    {44, beep, upCommitOrPlain, upCommitOrPlain, downRightAmount, downRightAmountBottom},
    {56, beep, upDiscardingBlank, upCommitOrPlain, downEntryAmount, beep},
    {69, beep, upDiscardingBlank, upCommitOrPlain, downEntryAmount, beep},
    {18, beep, up, up, downMark, downLeftMarkBottom},
    {37, beep, up, up, downMark, beep},
    {66, beep, up, up, downMark, beep},
    {79, beep, up, up, downMark, beep},
};

// ---- Left and Right ---------------------------------------------------------

void commitTo(Context &ctx, int column) {
  commitHere(ctx);
  ctx.reg.cursorColumn = column;
}

void rightFromLeftNumber(Context &ctx) {
  if (blankHere(ctx))
    return inList(ctx) ? deleteHere(ctx) : beep(ctx);
  commitTo(ctx, 25);
}

// From the left amount or the ATM amount towards the right check column: onto
// its number field's row when that row is numbered, else to the first empty
// slot when the column holds checks, else on to the next list.
void towardsRightAmounts(Context &ctx, int columnWhenNumbered, std::uint8_t fallbackKey,
                         bool setRightColumnFirst) {
  if (!isBlank(readField(ctx, ctx.reg.cursorRow, 39)))
    return commitTo(ctx, columnWhenNumbered);
  if (lastRightRow(ctx.reg) > 0) {
    commitHere(ctx);
    if (setRightColumnFirst)
      ctx.reg.cursorColumn = 44;
    return placeAtFirstEmptySlot(ctx);
  }
  commitHere(ctx);
  dispatchFunctionKey(ctx, fallbackKey);
}

void rightFromLeftAmount(Context &ctx) {
  towardsRightAmounts(ctx, 39, scan::F2, false);
}
void leftFromAtmAmount(Context &ctx) {
  towardsRightAmounts(ctx, 44, scan::F1, true);
}

void sidewaysFromRightNumber(Context &ctx, int column) {
  if (blankHere(ctx))
    return inList(ctx) ? deleteHere(ctx) : beep(ctx);
  commitTo(ctx, column);
}
void leftFromRightNumber(Context &ctx) {
  sidewaysFromRightNumber(ctx, 25);
}
void rightFromRightNumber(Context &ctx) {
  sidewaysFromRightNumber(ctx, 44);
}

void leftFromRightAmount(Context &ctx) {
  const int slot = slotOfField(ctx.reg, ctx.reg.cursorRow, 44);
  if (amountValue(ctx.reg.checks[slot].amount.view()) != 0)
    commitHere(ctx);
  ctx.reg.cursorColumn = 39;
}

// The mark track: towards the right check column's marks, else to F4.
void towardsRightMarks(Context &ctx) {
  if (!isBlank(readField(ctx, ctx.reg.cursorRow, 39))) {
    ctx.reg.cursorColumn = 37;
    return;
  }
  if (lastRightRow(ctx.reg) > 0)
    return goTo(ctx, 4, 37);
  dispatchFunctionKey(ctx, scan::F4);
}

void leftToNumber(Context &ctx) {
  commitTo(ctx, 20);
}
void toLeftMarks(Context &ctx) {
  ctx.reg.cursorColumn = 18;
}
void keyF2(Context &ctx) {
  dispatchFunctionKey(ctx, scan::F2);
}
void keyF3(Context &ctx) {
  dispatchFunctionKey(ctx, scan::F3);
}
void keyF5(Context &ctx) {
  dispatchFunctionKey(ctx, scan::F5);
}
void keyF6(Context &ctx) {
  dispatchFunctionKey(ctx, scan::F6);
}

struct HorizontalRules {
  int column;
  Rule left, right;
};

constexpr HorizontalRules kHorizontal[] = {
    {20, beep, rightFromLeftNumber},
    {25, leftToNumber, rightFromLeftAmount},
    {39, leftFromRightNumber, rightFromRightNumber},
    {44, leftFromRightAmount, keyF2},
    {56, leftFromAtmAmount, keyF3},
    {69, keyF2, beep},
    {18, beep, towardsRightMarks},
    {37, toLeftMarks, keyF5},
    {66, towardsRightMarks, keyF6},
    {79, keyF5, beep},
};

} // namespace

void moveVertically(Context &ctx, std::uint8_t scanCode) {
  const int row = ctx.reg.cursorRow;
  const int column = ctx.reg.cursorColumn;
  const bool isUp = scanCode == scan::Up;
  if (column == 60)
    return isUp ? upOtherPanel(ctx) : downOtherPanel(ctx);
  for (const VerticalRules &rules : kVertical) {
    if (rules.column != column)
      continue;
    if (isUp)
      return (row <= 4 ? rules.upTop : row >= 23 ? rules.upBottom : rules.upMiddle)(ctx);
    return (row >= 23 ? rules.downBottom : rules.downMiddle)(ctx);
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
  if (ctx.reg.cursorColumn == 0)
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
