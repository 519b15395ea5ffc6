#include "lists/insert_delete.h"

#include "core/field_map.h"
#include "core/fields.h"
#include "mainscreen/main_screen.h"

#include <algorithm>

namespace pelkora {

// How an entry opened by Ins is kept safe: it is counted into its list at
// once, because the entry it pushes down now lies past the old count and
// would otherwise be left out of every list operation and of the save. The
// entry is remembered by list and slot until an amount is committed into it
// or it is removed; only the remembered entry is ever thrown away by a
// discarding rule, and committing its amount does not count it again.

namespace {

std::optional<ListSlot> entryUnderCursor(const Context &ctx) {
  return entryOfField(ctx.reg, ctx.reg.cursorRow, ctx.reg.cursorColumn);
}

// The remembered entries, and the entries the statement's lines found,
// keep pointing at their own entries when the entries above them move; a
// line whose entry is removed has none.
void followRemoval(Context &ctx, ListId list, int slot) {
  std::erase(ctx.inserted, InsertedEntry{list, slot});
  for (InsertedEntry &e : ctx.inserted)
    if (e.list == list && e.slot > slot)
      --e.slot;
  if (ctx.statement)
    for (LineResult &r : ctx.statement->result.lines)
      if (r.list == list && r.slot >= slot)
        r.slot = r.slot == slot ? -1 : r.slot - 1;
}

void followInsertion(Context &ctx, ListId list, int slot) {
  for (InsertedEntry &e : ctx.inserted)
    if (e.list == list && e.slot >= slot)
      ++e.slot;
  if (ctx.statement)
    for (LineResult &r : ctx.statement->result.lines)
      if (r.list == list && r.slot >= slot)
        ++r.slot;
}

// Removes entry k of a list other than the checks; false when refused
// (after the beep).
bool removeListEntry(Context &ctx, ListId list, int k) {
  const int n = listCount(ctx.reg, list);
  if (k >= n) {
    warningBeep(ctx);
    return false;
  }
  closeGap(ctx.reg, list, k, true);
  followRemoval(ctx, list, k);
  // Down to the row that held the last entry, which now shows blank.
  drawEntriesAsIf(ctx, list, n);
  return true;
}

// The Del key is refused on the top row of a check column when that field
// and the one below it are both blank; an entry opened by Ins and being
// thrown away is removed there all the same, since counting it instead
// would save a check nobody typed.
enum class TopRow { RefuseWhenBlank, Remove };

// Removes check k, the one under the cursor; false when refused (after the
// beep).
bool removeCheck(Context &ctx, int k, TopRow topRow) {
  RegisterData &reg = ctx.reg;
  const int n = reg.checkCount;
  const int row = reg.cursorRow;
  const int column = reg.cursorColumn;
  if (topRow == TopRow::RefuseWhenBlank && row == kFirstListRow &&
      isBlank(readField(ctx, kFirstListRow, column)) &&
      isBlank(readField(ctx, kFirstListRow + 1, column))) {
    warningBeep(ctx);
    return false;
  }
  if (k >= n) {
    warningBeep(ctx);
    return false;
  }
  // The last check (not on the top row) leaves its number behind as the
  // proposed next number; otherwise the later checks, and the proposed number
  // after them, move up. An entry opened by Ins takes nothing with it: the
  // number proposed after it stays the proposal.
  closeGap(reg, ListId::Checks, k,
           row == kFirstListRow || k != n - 1 || isInsertedEntry(ctx, ListId::Checks, k));
  followRemoval(ctx, ListId::Checks, k);
  drawCheckColumnsAsIf(ctx, n + 1);
  return true;
}

// Removes the entry under the cursor; false when refused (after the beep).
bool removeUnderCursor(Context &ctx, TopRow topRow = TopRow::RefuseWhenBlank) {
  const auto entry = entryUnderCursor(ctx);
  if (!entry)
    return false;
  if (entry->list == ListId::Checks)
    return removeCheck(ctx, entry->slot, topRow);
  return removeListEntry(ctx, entry->list, entry->slot);
}

// Moves the entries from slot k of a list of n down by one and blanks slot k.
void pushDown(RegisterData &reg, ListId list, int k, int n) {
  if (list == ListId::Checks) {
    for (int j = n - 1; j >= k; --j)
      reg.checks[j + 1] = reg.checks[j];
    reg.checks[k] = kBlankCheck;
  } else {
    auto &entries = entryList(reg, list);
    for (int j = n - 1; j >= k; --j)
      entries[j + 1] = entries[j];
    entries[k] = kBlankEntry;
  }
}

// Opens a blank entry at `entry`, the one under the cursor; false when
// refused (after the beep).
bool openEntry(Context &ctx, ListSlot entry) {
  RegisterData &reg = ctx.reg;
  const ListId list = entry.list;
  const int k = entry.slot;
  std::int32_t &count = listCount(reg, list);
  const int n = count;
  if (n >= listCapacity(list) || k > n) {
    warningBeep(ctx);
    return false;
  }
  pushDown(reg, list, k, n);
  // On the first empty slot nothing is pushed down and the slot simply
  // shows blank; anywhere above it the new entry joins the list.
  if (k < n) {
    ++count;
    followInsertion(ctx, list, k);
    ctx.inserted.push_back(InsertedEntry{list, k});
  }
  if (list == ListId::Checks) {
    drawCheckColumnsAsIf(ctx, k < n ? count : count + 1);
    reg.cursorColumn = checkColumn(checkSideOf(reg.cursorColumn), FieldKind::Number);
  } else {
    drawEntriesAsIf(ctx, list, k < n ? count : count + 1);
  }
  return true;
}

} // namespace

void insertEntry(Context &ctx) {
  RegisterData &reg = ctx.reg;
  if (reg.cursorColumn == 0)
    return;
  commitField(ctx, reg.cursorRow, reg.cursorColumn);
  clearEntryBuffer(ctx);
  if (isBlank(readField(ctx, reg.cursorRow, reg.cursorColumn)))
    return warningBeep(ctx);
  if (const auto entry = entryUnderCursor(ctx); entry && !openEntry(ctx, *entry))
    return;
  highlightField(ctx, reg.cursorRow, reg.cursorColumn);
}

void deleteEntry(Context &ctx) {
  if (ctx.reg.cursorColumn == 0)
    return;
  removeUnderCursor(ctx);
  highlightField(ctx, ctx.reg.cursorRow, ctx.reg.cursorColumn);
}

void discardBlankEntry(Context &ctx) {
  RegisterData &reg = ctx.reg;
  const auto entry = entryUnderCursor(ctx);
  if (!entry)
    return;
  if (isInsertedEntry(ctx, entry->list, entry->slot)) {
    removeUnderCursor(ctx, TopRow::Remove);
    return;
  }
  // The first empty slot, or below it: nothing of the list is there, so
  // there is nothing to throw away and nothing to put back.
  if (entry->slot >= listCount(reg, entry->list))
    return;
  // Not the inserted entry: a counted entry whose field was only erased on
  // screen. It is neither thrown away nor left without content: the stored
  // value comes back.
  const int row = reg.cursorRow;
  const int column = reg.cursorColumn;
  if (isNumberColumn(column))
    printField(ctx, row, column, reg.checks[entry->slot].number.view());
  else if (isAmountColumn(column))
    printField(ctx, row, column, entryAmount(reg, entry->list, entry->slot).view());
}

} // namespace pelkora
