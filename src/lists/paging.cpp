#include "lists/paging.h"

#include "core/field_map.h"
#include "core/fields.h"
#include "lists/insert_delete.h"
#include "lists/numbering.h"
#include "mainscreen/main_screen.h"
#include "screen/keys.h"

#include <algorithm>

namespace pelkora {

int lastPageStart(const RegisterData &reg) {
  return pageStartOf(reg.checkCount);
}

int pageStartForKey(Context &ctx, std::uint8_t key) {
  const RegisterData &reg = ctx.reg;
  const int page = reg.checkPageStart;
  const int last = lastPageStart(reg);
  if (!isPageStart(page))
    return 0;
  if (key == kEnter)
    return page == kLastPageStart ? 0 : page + kChecksPerPage;
  if (key == scan::PgDn) {
    if (page == 0 && last == 0) {
      warningBeep(ctx);
      return 0;
    }
    return page == last || page == kLastPageStart ? 0 : page + kChecksPerPage;
  }
  // PgUp
  if (page == 0) {
    if (last == 0)
      warningBeep(ctx);
    return last;
  }
  return page - kChecksPerPage;
}

namespace {

// The terms of the paging table.

void showPageStart(Context &ctx, int start) {
  ctx.reg.checkPageStart = start;
  clearCheckColumns(ctx);
  drawCheckColumns(ctx);
}

// A blank number field of a check in the list is thrown away before the page
// turns; anywhere else nothing happens, and nothing sounds.
void discardIfBlankInList(Context &ctx) {
  if (blankUnderCursor(ctx) && inListUnderCursor(ctx))
    discardBlankEntry(ctx);
}

// With the right column of the last page empty, the same field of the left
// column is meant.
void leaveEmptyRightColumn(Context &ctx) {
  RegisterData &reg = ctx.reg;
  if (isRightCheckColumn(reg.cursorColumn) && lastRightRow(reg) == 0)
    reg.cursorColumn = twinColumn(reg.cursorColumn);
}

// After PgUp or PgDn onto the last page the cursor must not stand below the
// last check of its column.
void firstEmptySlotTest(Context &ctx) {
  RegisterData &reg = ctx.reg;
  if (reg.checkPageStart != lastPageStart(reg))
    return;
  leaveEmptyRightColumn(ctx);
  if (slotOfField(reg, reg.cursorRow, reg.cursorColumn) >= reg.checkCount)
    placeAtFirstEmptySlot(ctx);
}

void turnPage(Context &ctx, std::uint8_t key) {
  showPageStart(ctx, pageStartForKey(ctx, key));
  firstEmptySlotTest(ctx);
}

void home(Context &ctx, int column) {
  showPageStart(ctx, 0);
  ctx.reg.cursorRow = kFirstListRow;
  ctx.reg.cursorColumn = column;
  // On an empty list row 4 is the first empty slot: the number the next
  // check gets stands beside it again, as the redrawn page has lost it.
  if (ctx.reg.checkCount == 0)
    showProposedNumber(ctx);
}

void end(Context &ctx, bool rightColumn) {
  showPageStart(ctx, lastPageStart(ctx.reg));
  if (rightColumn)
    leaveEmptyRightColumn(ctx);
  placeAtFirstEmptySlot(ctx);
}

void pageLeftMark(Context &ctx, std::uint8_t key) {
  turnPage(ctx, key);
}
void pageNumber(Context &ctx, std::uint8_t key) {
  discardIfBlankInList(ctx);
  turnPage(ctx, key);
}
void pageAmount(Context &ctx, std::uint8_t key) {
  commitFieldUnderCursor(ctx);
  turnPage(ctx, key);
}

void homeLeftMark(Context &ctx) {
  home(ctx, col::LeftMark);
}
void homeLeftNumber(Context &ctx) {
  discardIfBlankInList(ctx);
  home(ctx, col::LeftNumber);
}
void homeAmount(Context &ctx) {
  commitFieldUnderCursor(ctx);
  home(ctx, col::LeftAmount);
}
void homeRightMark(Context &ctx) {
  commitFieldUnderCursor(ctx);
  home(ctx, col::LeftMark);
}
void homeRightNumber(Context &ctx) {
  discardIfBlankInList(ctx);
  commitFieldUnderCursor(ctx);
  home(ctx, col::LeftNumber);
}

void endLeft(Context &ctx) {
  commitFieldUnderCursor(ctx);
  end(ctx, false);
}
void endLeftNumber(Context &ctx) {
  discardIfBlankInList(ctx);
  endLeft(ctx);
}
void endRight(Context &ctx) {
  commitFieldUnderCursor(ctx);
  end(ctx, true);
}
void endRightNumber(Context &ctx) {
  discardIfBlankInList(ctx);
  endRight(ctx);
}
void endRightAmount(Context &ctx) {
  commitFieldUnderCursor(ctx);
  if (ctx.reg.checkCount >= kMaxChecks) {
    showPageStart(ctx, lastPageStart(ctx.reg));
    ctx.reg.cursorRow = kLastListRow;
    return;
  }
  end(ctx, true);
}

using PageRule = void (*)(Context &, std::uint8_t);
using Rule = void (*)(Context &);

// One row per check column: PgDn and PgUp, Home, End.
struct CheckPagingRules {
  int column;
  PageRule pageUpDown;
  Rule home, end;
};

constexpr CheckPagingRules kCheckPaging[] = {
    {col::LeftMark, pageLeftMark, homeLeftMark, endLeft},
    {col::LeftNumber, pageNumber, homeLeftNumber, endLeftNumber},
    {col::LeftAmount, pageAmount, homeAmount, endLeft},
    {col::RightMark, pageLeftMark, homeRightMark, endRight},
    {col::RightNumber, pageNumber, homeRightNumber, endRightNumber},
    {col::RightAmount, pageAmount, homeAmount, endRightAmount},
};

// Home and End within the ATM or deposit list, which never pages. Printing
// the field left in the text colours takes its highlight off, since these
// lists are not redrawn.
void homeOrEndInList(Context &ctx, std::uint8_t key, ListId list) {
  RegisterData &reg = ctx.reg;
  const bool isHome = key == scan::Home;
  const int column = reg.cursorColumn;
  const int k = slotOfField(reg, reg.cursorRow, column);
  EntryList &entries = entryList(reg, list);
  auto count = [&] { return listCount(reg, list); };
  auto rowOf = [&](int slot) { return rowOfSlot(reg.checkPageStart, column, slot); };
  auto firstEmptyRow = [&] { return firstEmptyEntryRow(reg, list); };

  if (isMarkColumn(column)) {
    printField(ctx, reg.cursorRow, column, entries[k].mark.view());
    reg.cursorRow = isHome || count() == 0 ? kFirstListRow : rowOf(count() - 1);
    return;
  }
  if (!blankUnderCursor(ctx)) {
    commitFieldUnderCursor(ctx);
    printField(ctx, reg.cursorRow, column, entries[k].amount.view());
    reg.cursorRow = isHome ? kFirstListRow : firstEmptyRow();
    return;
  }
  if (isHome ? k <= count() : k < count()) {
    discardBlankEntry(ctx);
    showFieldPlain(ctx, reg.cursorRow, column);
    reg.cursorRow = isHome ? kFirstListRow : firstEmptyRow();
    return;
  }
  warningBeep(ctx);
}

} // namespace

void turnCheckPage(Context &ctx, std::uint8_t key) {
  RegisterData &reg = ctx.reg;
  const int column = reg.cursorColumn;
  if (column == col::None)
    return;
  bool handled = false;
  for (const CheckPagingRules &rules : kCheckPaging) {
    if (rules.column != column)
      continue;
    handled = true;
    if (key == scan::PgDn || key == scan::PgUp)
      rules.pageUpDown(ctx, key);
    else if (key == scan::Home)
      rules.home(ctx);
    else
      rules.end(ctx);
  }
  if (!handled) {
    const auto list = listOfColumn(column);
    if (list && (key == scan::Home || key == scan::End))
      homeOrEndInList(ctx, key, *list);
    else if (column != col::Charge)
      warningBeep(ctx);
  }
  highlightField(ctx, reg.cursorRow, reg.cursorColumn);
  clearEntryBuffer(ctx);
}

void continueOnNextPage(Context &ctx) {
  RegisterData &reg = ctx.reg;
  commitFieldUnderCursor(ctx);
  clearCheckColumns(ctx);
  proposeInto(ctx, {kLastListRow, col::RightAmount}, {kFirstListRow, col::LeftNumber});
  reg.cursorRow = kFirstListRow;
  reg.cursorColumn = col::LeftAmount;
  reg.checkPageStart = pageStartForKey(ctx, kEnter);
  drawPageIndicator(ctx);
}

} // namespace pelkora
