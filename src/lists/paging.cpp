#include "lists/paging.h"

#include "editing/field_entry.h"
#include "editing/fields.h"
#include "lists/insert_delete.h"
#include "lists/numbering.h"
#include "mainscreen/main_screen.h"
#include "screen/keys.h"

namespace pelkora {

int lastPageStart(const RegisterData &reg) {
  return reg.checkCount >= 160 ? 160 : (reg.checkCount / 40) * 40;
}

int pageStartForKey(Context &ctx, std::uint8_t key) {
  const RegisterData &reg = ctx.reg;
  const int page = reg.checkPageStart;
  const int last = lastPageStart(reg);
  if (page != 0 && page != 40 && page != 80 && page != 120 && page != 160)
    return 0;
  if (key == kEnter)
    return page == 160 ? 0 : page + 40;
  if (key == scan::PgDn) {
    if (page == 0 && last == 0) {
      warningBeep(ctx);
      return 0;
    }
    return page == last || page == 160 ? 0 : page + 40;
  }
  // PgUp
  if (page == 0) {
    if (last == 0)
      warningBeep(ctx);
    return last;
  }
  return page - 40;
}

namespace {

// The terms of the paging table.

void showPageStart(Context &ctx, int start) {
  ctx.reg.checkPageStart = start;
  clearRect(ctx, 18, 53, 4, 23);
  drawCheckColumns(ctx);
}

void commitHere(Context &ctx) {
  commitField(ctx, ctx.reg.cursorRow, ctx.reg.cursorColumn);
}

void discardHere(Context &ctx) {
  const RegisterData &reg = ctx.reg;
  if (isBlank(readField(ctx, reg.cursorRow, reg.cursorColumn)) &&
      slotOfField(reg, reg.cursorRow, reg.cursorColumn) < reg.checkCount)
    discardBlankEntry(ctx);
}

bool isRightColumn(int column) {
  return column == 37 || column == 39 || column == 44;
}

// After PgUp or PgDn onto the last page the cursor must not stand below the
// first empty slot.
void firstEmptySlotTest(Context &ctx) {
  RegisterData &reg = ctx.reg;
  if (reg.checkPageStart != lastPageStart(reg))
    return;
  const int n = reg.checkCount - reg.checkPageStart;
  if (isRightColumn(reg.cursorColumn)) {
    if (n > 20) {
      if (reg.cursorRow - 3 > n - 20)
        placeAtFirstEmptySlot(ctx);
      return;
    }
    reg.cursorColumn -= 19;
  }
  if (reg.cursorRow - 3 > n)
    placeAtFirstEmptySlot(ctx);
}

void turnPage(Context &ctx, std::uint8_t key) {
  showPageStart(ctx, pageStartForKey(ctx, key));
  firstEmptySlotTest(ctx);
}

void home(Context &ctx, int column) {
  showPageStart(ctx, 0);
  ctx.reg.cursorRow = 4;
  ctx.reg.cursorColumn = column;
}

// End's step for the right column: with the right column of the last page
// empty, the same field of the left column is meant.
void endRightColumnStep(Context &ctx) {
  if (ctx.reg.checkCount - ctx.reg.checkPageStart <= 20)
    ctx.reg.cursorColumn -= 19;
}

void end(Context &ctx, bool rightColumn) {
  showPageStart(ctx, lastPageStart(ctx.reg));
  if (rightColumn)
    endRightColumnStep(ctx);
  placeAtFirstEmptySlot(ctx);
}

void pageLeftMark(Context &ctx, std::uint8_t key) {
  turnPage(ctx, key);
}
void pageNumber(Context &ctx, std::uint8_t key) {
  discardHere(ctx);
  turnPage(ctx, key);
}
void pageAmount(Context &ctx, std::uint8_t key) {
  commitHere(ctx);
  turnPage(ctx, key);
}

void homeLeftMark(Context &ctx) {
  home(ctx, 18);
}
void homeLeftNumber(Context &ctx) {
  discardHere(ctx);
  home(ctx, 20);
}
void homeAmount(Context &ctx) {
  commitHere(ctx);
  home(ctx, 25);
}
void homeRightMark(Context &ctx) {
  commitHere(ctx);
  home(ctx, 18);
}
void homeRightNumber(Context &ctx) {
  discardHere(ctx);
  commitHere(ctx);
  home(ctx, 20);
}

void endLeft(Context &ctx) {
  commitHere(ctx);
  end(ctx, false);
}
void endLeftNumber(Context &ctx) {
  discardHere(ctx);
  endLeft(ctx);
}
void endRight(Context &ctx) {
  commitHere(ctx);
  end(ctx, true);
}
void endRightNumber(Context &ctx) {
  discardHere(ctx);
  endRight(ctx);
}
void endRightAmount(Context &ctx) {
  commitHere(ctx);
  if (ctx.reg.checkCount >= kMaxChecks) {
    showPageStart(ctx, lastPageStart(ctx.reg));
    ctx.reg.cursorRow = 23;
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
    {18, pageLeftMark, homeLeftMark, endLeft},
    {20, pageNumber, homeLeftNumber, endLeftNumber},
    {25, pageAmount, homeAmount, endLeft},
    {37, pageLeftMark, homeRightMark, endRight},
    {39, pageNumber, homeRightNumber, endRightNumber},
    {44, pageAmount, homeAmount, endRightAmount},
};

// Home and End within the ATM or deposit list, which never pages. Printing
// the field left in the text colours takes its highlight off, since these
// lists are not redrawn.
void homeOrEndInList(Context &ctx, std::uint8_t key, ListId list) {
  RegisterData &reg = ctx.reg;
  const bool isHome = key == scan::Home;
  const int column = reg.cursorColumn;
  const int k = reg.cursorRow - 4;
  EntryList &entries = entryList(reg, list);
  auto count = [&] { return listCount(reg, list); };

  if (column == 66 || column == 79) {
    printAt(ctx, reg.cursorRow, column, entries[k].mark.view());
    reg.cursorRow = isHome || count() == 0 ? 4 : count() + 3;
    return;
  }
  if (!isBlank(readField(ctx, reg.cursorRow, column))) {
    commitHere(ctx);
    printAt(ctx, reg.cursorRow, column, entries[k].amount.view());
    reg.cursorRow = isHome ? 4 : (count() >= kMaxEntries ? 23 : count() + 4);
    return;
  }
  if (isHome ? k <= count() : k < count()) {
    discardBlankEntry(ctx);
    showFieldPlain(ctx, reg.cursorRow, column);
    reg.cursorRow = isHome ? 4 : std::min(count() + 4, 23);
    return;
  }
  warningBeep(ctx);
}

} // namespace

void turnCheckPage(Context &ctx, std::uint8_t key) {
  RegisterData &reg = ctx.reg;
  const int column = reg.cursorColumn;
  if (column == 0)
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
    ListId list;
    if (listOfColumn(column, list) && (key == scan::Home || key == scan::End))
      homeOrEndInList(ctx, key, list);
    else if (column != 60)
      warningBeep(ctx);
  }
  highlightField(ctx, reg.cursorRow, reg.cursorColumn);
  clearEntryBuffer(ctx);
}

void continueOnNextPage(Context &ctx) {
  RegisterData &reg = ctx.reg;
  commitField(ctx, reg.cursorRow, reg.cursorColumn);
  clearRect(ctx, 18, 53, 4, 23);
  printAt(ctx, 4, 20, proposeNextNumber(ctx, 23, 44));
  reg.cursorRow = 4;
  reg.cursorColumn = 25;
  reg.checkPageStart = pageStartForKey(ctx, kEnter);
  printAt(ctx, 2, 22, "Page ");
  setBlinkColours(ctx);
  ctx.console.placeCursor(2, 28);
  ctx.console.printText(pageDigit(reg), false);
  setTextColours(ctx);
}

} // namespace pelkora
