#include "editing/field_entry.h"

#include "core/charge_rows.h"
#include "core/field_map.h"
#include "core/fields.h"
#include "core/primitives.h"
#include "editing/movement.h"
#include "lists/paging.h"
#include "register/amount.h"
#include "screen/keys.h"

#include <algorithm>

namespace pelkora {

namespace {

// A field's text as wide as an amount field holds an amount, not digits.
bool isAmountText(const std::string &text) {
  return text.size() == static_cast<std::size_t>(fieldWidth(col::LeftAmount));
}

std::string stripLeadingBlanks(std::string_view text) {
  const std::size_t start = text.find_first_not_of(' ');
  return start == std::string_view::npos ? std::string() : std::string(text.substr(start));
}

std::string rightAlign(const std::string &digits, int width) {
  return repeated(' ', width - static_cast<int>(digits.size())) + digits;
}

// A leading zero is dropped once a third digit arrives, so "05" then "0"
// gives "50" and the last two digits stay the cents.
void dropLeadingZero(std::string &digits) {
  if (digits.size() == 3 && digits.front() == '0')
    digits.erase(0, 1);
}

void showBuffer(Context &ctx) {
  const RegisterData &reg = ctx.reg;
  const int column = reg.cursorColumn;
  if (column == col::Charge)
    clearChargeValueRoom(ctx, reg.cursorRow);
  ctx.console.setColours(reg.colours.foreground + 16, reg.colours.cursor);
  ctx.console.placeCursor(reg.cursorRow, column);
  ctx.console.printText(isNumberColumn(column) ? ctx.entryBuffer : formatAmount(ctx.entryBuffer),
                        false);
  setTextColours(ctx);
}

// The stored value of an Other panel row that is wider than its field and
// still shown whole; its digits cannot be taken back one by one.
bool showsWideChargeValue(const Context &ctx) {
  return ctx.reg.cursorColumn == col::Charge && wideChargeValueShown(ctx, ctx.reg.cursorRow);
}

void backspace(Context &ctx) {
  const int width = digitWidth(ctx.reg.cursorColumn);
  // Taking digits from the nine columns of a wider value would turn
  // <···123.45> into a positive amount; a new value is typed instead.
  if (showsWideChargeValue(ctx))
    return warningBeep(ctx);
  std::string text = readField(ctx, ctx.reg.cursorRow, ctx.reg.cursorColumn);
  // A never-written field shows code 0; it holds no digits to take back.
  std::replace(text.begin(), text.end(), '\0', ' ');
  if (isAmountText(text))
    text = amountDigits(text);
  ctx.entryBuffer = text;
  if (isBlank(text))
    return warningBeep(ctx);
  std::string digits = stripLeadingBlanks(text);
  digits.pop_back();
  dropLeadingZero(digits);
  ctx.entryBuffer = rightAlign(digits, width);
  showBuffer(ctx);
}

void typeDigit(Context &ctx, char digit) {
  const int width = digitWidth(ctx.reg.cursorColumn);
  std::string digits = stripLeadingBlanks(ctx.entryBuffer);
  if (static_cast<int>(digits.size()) >= width)
    return warningBeep(ctx);
  digits.push_back(digit);
  dropLeadingZero(digits);
  ctx.entryBuffer = rightAlign(digits, width);
  showBuffer(ctx);
}

} // namespace

void typeCharacter(Context &ctx, std::uint8_t key) {
  const int column = ctx.reg.cursorColumn;
  if (column == col::None)
    return;
  const bool takesDigits = digitWidth(column) > 0;
  if (key == kBackspace && takesDigits)
    return backspace(ctx);
  if (key >= '0' && key <= '9' && takesDigits)
    return typeDigit(ctx, static_cast<char>(key));
  if (key == 'Y' || key == 'N')
    return setMark(ctx, key);
  if (key == kEnter) {
    showFieldPlain(ctx, ctx.reg.cursorRow, ctx.reg.cursorColumn);
    enterAction(ctx);
    highlightField(ctx, ctx.reg.cursorRow, ctx.reg.cursorColumn);
    clearEntryBuffer(ctx);
    return;
  }
  clearEntryBuffer(ctx);
}

namespace {

// The rules of Enter, on the field under the cursor.

void toAmountBeside(Context &ctx) {
  commitAndGoTo(ctx, checkColumn(checkSideOf(ctx.reg.cursorColumn), FieldKind::Amount));
}

void deleteIfInList(Context &ctx) {
  if (inListUnderCursor(ctx))
    deleteAndShowPlain(ctx);
}

// The last slot of a check page: complete it and go on to the next page.
void completeLastSlotOfPage(Context &ctx) {
  RegisterData &reg = ctx.reg;
  if (reg.checkCount >= kMaxChecks - 1) {
    commitFieldUnderCursor(ctx);
    return warningBeep(ctx);
  }
  const int slot = slotOfField(reg, reg.cursorRow, reg.cursorColumn);
  if (slot <= reg.checkCount) {
    if (reg.checks[slot].amount.view() != readField(ctx, reg.cursorRow, reg.cursorColumn)) {
      commitFieldUnderCursor(ctx);
      turnCheckPage(ctx, scan::PgDn);
    }
    return;
  }
  continueOnNextPage(ctx);
}

void commitAndBeep(Context &ctx) {
  commitFieldUnderCursor(ctx);
  warningBeep(ctx);
}

void storeAndGoRound(Context &ctx) {
  storeFieldUnderCursor(ctx);
  showFieldPlain(ctx, ctx.reg.cursorRow, ctx.reg.cursorColumn);
  ctx.reg.cursorRow = chargeRowBelow(ctx.reg.cursorRow);
}

using Rule = void (*)(Context &);

// One row per column: the field blank; not blank on rows 4 to 22; not blank
// on row 23. Enter does nothing in the mark columns.
struct EnterRules {
  int column;
  Rule blank, filled, filledOnLastRow;
};

constexpr EnterRules kEnterRules[] = {
    {col::LeftNumber, discardOrBeep, toAmountBeside, toAmountBeside},
    {col::RightNumber, discardOrBeep, toAmountBeside, toAmountBeside},
    {col::LeftAmount, deleteIfInList, completeCheckAndGoDown, completeLeftColumn},
    {col::RightAmount, deleteOrBeep, completeCheckAndGoDown, completeLastSlotOfPage},
    {col::AtmAmount, discardOrBeep, commitAndGoDown, commitAndBeep},
    {col::DepositAmount, discardOrBeep, commitAndGoDown, commitAndBeep},
    {col::Charge, storeAndGoRound, storeAndGoRound, storeAndGoRound},
};

} // namespace

void enterAction(Context &ctx) {
  const int column = ctx.reg.cursorColumn;
  for (const EnterRules &rules : kEnterRules) {
    if (rules.column != column)
      continue;
    if (blankUnderCursor(ctx))
      return rules.blank(ctx);
    return (ctx.reg.cursorRow == kLastListRow ? rules.filledOnLastRow : rules.filled)(ctx);
  }
}

void setMark(Context &ctx, std::uint8_t key) {
  RegisterData &reg = ctx.reg;
  const int row = reg.cursorRow;
  const int column = reg.cursorColumn;
  if (!isMarkColumn(column))
    return;
  const ListSlot entry = *entryOfField(reg, row, column);
  // A mark belongs to an entry: below the last one there is nothing to tick,
  // and a mark left there would fall on whatever is typed into the slot.
  if (entry.slot >= listCount(reg, entry.list))
    return warningBeep(ctx);

  FixedText<1> &mark = entryMark(reg, entry.list, entry.slot);
  std::int32_t &marked = markedCount(reg, entry.list);
  const std::string shown(1, key == 'Y' ? kCheckMark : ' ');
  if (key == 'Y' && !isMarked(mark)) {
    mark.store(shown);
    ++marked;
  } else if (key == 'N' && isMarked(mark)) {
    mark.store(shown);
    --marked;
  }
  printField(ctx, row, column, shown);
  moveVertically(ctx, scan::Down);
  highlightField(ctx, reg.cursorRow, reg.cursorColumn);
}

} // namespace pelkora
