#include "editing/field_entry.h"

#include "commands/charges.h"
#include "editing/fields.h"
#include "lists/insert_delete.h"
#include "lists/numbering.h"
#include "lists/paging.h"
#include "register/amount.h"
#include "screen/keys.h"

#include <algorithm>

namespace pelkora {

namespace {

// How many digits a field takes; 0 where digits do nothing.
int digitWidth(int column) {
  switch (column) {
  case 20:
  case 39:
    return 4;
  case 25:
  case 44:
  case 56:
  case 69:
  case 60:
    return 7;
  }
  return 0;
}

bool isMarkColumn(int column) {
  return column == 18 || column == 37 || column == 66 || column == 79;
}

std::string stripLeadingBlanks(std::string_view text) {
  const std::size_t start = text.find_first_not_of(' ');
  return start == std::string_view::npos ? std::string() : std::string(text.substr(start));
}

std::string rightAlign(const std::string &digits, int width) {
  if (static_cast<int>(digits.size()) >= width)
    return digits;
  return std::string(width - digits.size(), ' ') + digits;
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
  if (column == 60)
    clearChargeValueRoom(ctx, reg.cursorRow);
  ctx.console.setColours(reg.colours.foreground + 16, reg.colours.cursor);
  ctx.console.placeCursor(reg.cursorRow, column);
  ctx.console.printText(digitWidth(column) == 4 ? ctx.entryBuffer : formatAmount(ctx.entryBuffer),
                        false);
  setTextColours(ctx);
}

// The stored value of an Other panel row that is wider than its field and
// still shown whole; its digits cannot be taken back one by one.
bool showsWideChargeValue(const Context &ctx) {
  const RegisterData &reg = ctx.reg;
  if (reg.cursorColumn != 60)
    return false;
  const std::string *value = reg.cursorRow == 7    ? &reg.serviceCharge
                             : reg.cursorRow == 9  ? &reg.miscellaneousCharge
                             : reg.cursorRow == 11 ? &reg.automaticWithdrawal
                             : reg.cursorRow == 13 ? &reg.previousBalance
                                                   : nullptr;
  return value && value->size() > 9 && chargeValueShown(ctx, reg.cursorRow, *value);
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
  if (text.size() == 9)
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

bool isAmountColumn(int column) {
  return column == 25 || column == 44 || column == 56 || column == 69;
}

} // namespace

void clearEntryBuffer(Context &ctx) {
  ctx.entryBuffer.clear();
}

void typeCharacter(Context &ctx, std::uint8_t key) {
  const int column = ctx.reg.cursorColumn;
  if (column == 0)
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
    enterAction(ctx, ctx.reg.cursorRow, ctx.reg.cursorColumn);
    highlightField(ctx, ctx.reg.cursorRow, ctx.reg.cursorColumn);
    clearEntryBuffer(ctx);
    return;
  }
  clearEntryBuffer(ctx);
}

void storeField(Context &ctx, int row, int column) {
  RegisterData &reg = ctx.reg;
  const std::string text = readField(ctx, row, column);
  switch (column) {
  case 20:
    reg.checks[reg.checkPageStart + row - 4].number.store(text);
    return;
  case 25:
    reg.checks[reg.checkPageStart + row - 4].amount.store(text);
    return;
  case 39:
    reg.checks[reg.checkPageStart + 20 + row - 4].number.store(text);
    return;
  case 44:
    reg.checks[reg.checkPageStart + 20 + row - 4].amount.store(text);
    return;
  case 56:
    reg.atmEntries[row - 4].amount.store(text);
    return;
  case 69:
    reg.deposits[row - 4].amount.store(text);
    return;
  case 60: {
    std::string *member = row == 7    ? &reg.serviceCharge
                          : row == 9  ? &reg.miscellaneousCharge
                          : row == 11 ? &reg.automaticWithdrawal
                          : row == 13 ? &reg.previousBalance
                                      : nullptr;
    if (!member)
      return;
    // A value wider than the field (a negative or very large previous
    // balance) is shown whole around it; while it stands there untouched it
    // is kept exactly rather than cut to the nine characters of the field.
    if (member->size() > 9 && chargeValueShown(ctx, row, *member))
      return;
    *member = text;
    return;
  }
  }
}

void commitField(Context &ctx, int row, int column) {
  RegisterData &reg = ctx.reg;
  const std::string text = readField(ctx, row, column);
  if (isBlank(text))
    return;
  if (column == 20 || column == 39 || column == 60)
    return storeField(ctx, row, column);
  if (!isAmountColumn(column))
    return;

  ListId list;
  listOfColumn(column, list);
  const int slot = slotOfField(reg, row, column);
  const FixedText<9> &stored = entryAmount(reg, list, slot);
  if (amountValue(stored.view()) == 0) {
    storeField(ctx, row, column);
    // Only the first empty slot grows the list: a counted entry worth 0.00
    // (a voided check) is stored again, never counted twice.
    std::int32_t &count = listCount(reg, list);
    if (slot == count && count < listCapacity(list))
      ++count;
  } else if (stored.view() != text) {
    storeField(ctx, row, column);
  }
  // An amount makes the inserted entry an ordinary one.
  forgetInsertedEntry(ctx, list, slot);
}

void enterAction(Context &ctx, int row, int column) {
  RegisterData &reg = ctx.reg;
  const bool blank = isBlank(readField(ctx, row, column));
  ListId list;
  const bool inList =
      listOfColumn(column, list) && slotOfField(reg, row, column) < listCount(reg, list);
  auto proposeInto = [&](int r, int c) { printAt(ctx, r, c, proposeNextNumber(ctx, row, column)); };

  switch (column) {
  case 20:
  case 39:
    if (blank)
      return inList ? discardBlankEntry(ctx) : warningBeep(ctx);
    commitField(ctx, row, column);
    reg.cursorColumn = column + 5;
    return;
  case 25:
    if (blank) {
      if (inList)
        deleteEntry(ctx);
      return;
    }
    if (row == 23) {
      commitField(ctx, row, column);
      proposeInto(4, 39);
      reg.cursorRow = 4;
      reg.cursorColumn = 44;
      return;
    }
    proposeInto(row + 1, 20);
    commitField(ctx, row, column);
    reg.cursorRow = row + 1;
    return;
  case 44:
    if (blank)
      return inList ? deleteEntry(ctx) : warningBeep(ctx);
    if (row == 23) {
      // The last slot of a page: complete it and go on to the next page.
      if (reg.checkCount >= 199) {
        commitField(ctx, row, column);
        return warningBeep(ctx);
      }
      const int slot = reg.checkPageStart + 39;
      if (slot <= reg.checkCount) {
        if (reg.checks[slot].amount.view() != readField(ctx, row, column)) {
          commitField(ctx, row, column);
          turnCheckPage(ctx, scan::PgDn);
        }
        return;
      }
      return continueOnNextPage(ctx);
    }
    proposeInto(row + 1, 39);
    commitField(ctx, row, column);
    reg.cursorRow = row + 1;
    return;
  case 56:
  case 69:
    if (blank)
      return inList ? discardBlankEntry(ctx) : warningBeep(ctx);
    commitField(ctx, row, column);
    if (row == 23)
      return warningBeep(ctx);
    reg.cursorRow = row + 1;
    return;
  case 60:
    storeField(ctx, row, column);
    showFieldPlain(ctx, row, column);
    reg.cursorRow = row == 13 ? 7 : row + 2;
    return;
  }
}

void setMark(Context &ctx, std::uint8_t key) {
  RegisterData &reg = ctx.reg;
  const int row = reg.cursorRow;
  const int column = reg.cursorColumn;
  if (!isMarkColumn(column))
    return;
  ListId list;
  listOfColumn(column, list);
  const int slot = slotOfField(reg, row, column);
  // A mark belongs to an entry: below the last one there is nothing to tick,
  // and a mark left there would fall on whatever is typed into the slot.
  if (slot >= listCount(reg, list))
    return warningBeep(ctx);

  FixedText<1> &mark = entryMark(reg, list, slot);
  std::int32_t &marked = markedCount(reg, list);
  const std::string shown(1, key == 'Y' ? kCheckMark : ' ');
  if (key == 'Y' && !isMarked(mark)) {
    mark.store(shown);
    ++marked;
  } else if (key == 'N' && isMarked(mark)) {
    mark.store(shown);
    --marked;
  }
  printAt(ctx, row, column, shown);
  moveVertically(ctx, scan::Down);
  highlightField(ctx, reg.cursorRow, reg.cursorColumn);
}

} // namespace pelkora
