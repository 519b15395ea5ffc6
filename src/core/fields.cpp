#include "core/fields.h"

#include "core/charge_rows.h"
#include "core/field_map.h"
#include "core/primitives.h"
#include "register/amount.h"

#include <algorithm>

namespace pelkora {

namespace {

// The amount of a list's slot, to be stored into.
FixedText<9> &storedAmount(RegisterData &reg, const ListSlot &entry) {
  if (entry.list == ListId::Checks)
    return reg.checks[entry.slot].amount;
  return entryList(reg, entry.list)[entry.slot].amount;
}

} // namespace

bool isBlank(std::string_view text) {
  return text.find_first_not_of(' ') == std::string_view::npos;
}

std::string readField(const Context &ctx, int row, int column) {
  std::string text;
  if (column == col::None)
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
  if (width > 1 && column != col::Charge)
    std::replace(text.begin(), text.end(), '\0', ' ');
  return text;
}

void printField(Context &ctx, int row, int column, std::string_view text) {
  std::string shown(leading(text, fieldWidth(column)));
  shown.resize(static_cast<std::size_t>(fieldWidth(column)), ' ');
  printAt(ctx, row, column, shown);
}

void highlightField(Context &ctx, int row, int column) {
  if (column == col::None)
    return;
  const ColourSettings &colours = ctx.reg.colours;
  ctx.console.setColours(colours.foreground + 16, colours.cursor);
  ctx.console.placeCursor(row, column);
  std::string text = readField(ctx, row, column);
  if (isBlank(text))
    text = repeated(' ', fieldWidth(column));
  ctx.console.printText(text, false);
  setTextColours(ctx);
}

void showFieldPlain(Context &ctx, int row, int column) {
  if (column == col::None)
    return;
  printField(ctx, row, column, readField(ctx, row, column));
}

bool blankUnderCursor(const Context &ctx) {
  return isBlank(readField(ctx, ctx.reg.cursorRow, ctx.reg.cursorColumn));
}

bool inListUnderCursor(const Context &ctx) {
  const auto entry = entryOfField(ctx.reg, ctx.reg.cursorRow, ctx.reg.cursorColumn);
  return entry && entry->slot < listCount(ctx.reg, entry->list);
}

void clearEntryBuffer(Context &ctx) {
  ctx.entryBuffer.clear();
}

void storeField(Context &ctx, int row, int column) {
  RegisterData &reg = ctx.reg;
  const std::string text = readField(ctx, row, column);
  if (column == col::Charge) {
    std::string *charge = chargeOfRow(reg, row);
    if (!charge)
      return;
    // A value wider than the field (a negative or very large previous
    // balance) is shown whole around it; while it stands there untouched it
    // is kept exactly rather than cut to the nine characters of the field.
    if (wideChargeValueShown(ctx, row))
      return;
    *charge = text;
    return;
  }
  const auto entry = entryOfField(reg, row, column);
  if (!entry)
    return;
  if (isNumberColumn(column))
    reg.checks[entry->slot].number.store(text);
  else if (isAmountColumn(column))
    storedAmount(reg, *entry).store(text);
}

void storeFieldUnderCursor(Context &ctx) {
  storeField(ctx, ctx.reg.cursorRow, ctx.reg.cursorColumn);
}

void commitField(Context &ctx, int row, int column) {
  RegisterData &reg = ctx.reg;
  const std::string text = readField(ctx, row, column);
  if (isBlank(text))
    return;
  if (isNumberColumn(column) || column == col::Charge)
    return storeField(ctx, row, column);
  if (!isAmountColumn(column))
    return;

  const ListSlot entry = *entryOfField(reg, row, column);
  const FixedText<9> &stored = entryAmount(reg, entry.list, entry.slot);
  if (amountValue(stored.view()) == 0) {
    storeField(ctx, row, column);
    // Only the first empty slot grows the list: a counted entry worth 0.00
    // (a voided check) is stored again, never counted twice.
    std::int32_t &count = listCount(reg, entry.list);
    if (entry.slot == count && count < listCapacity(entry.list))
      ++count;
  } else if (stored.view() != text) {
    storeField(ctx, row, column);
  }
  // An amount makes the inserted entry an ordinary one.
  forgetInsertedEntry(ctx, entry.list, entry.slot);
}

void commitFieldUnderCursor(Context &ctx) {
  commitField(ctx, ctx.reg.cursorRow, ctx.reg.cursorColumn);
}

void commitUnlessOtherPanel(Context &ctx) {
  if (ctx.reg.cursorColumn != col::Charge)
    commitFieldUnderCursor(ctx);
}

bool isInsertedEntry(const Context &ctx, ListId list, int slot) {
  return std::find(ctx.inserted.begin(), ctx.inserted.end(), InsertedEntry{list, slot}) !=
         ctx.inserted.end();
}

void forgetInsertedEntry(Context &ctx, ListId list, int slot) {
  std::erase(ctx.inserted, InsertedEntry{list, slot});
}

} // namespace pelkora
