#include "commands/dispatcher.h"

#include "commands/charges.h"
#include "commands/colour_settings.h"
#include "commands/help.h"
#include "commands/summary.h"
#include "core/field_map.h"
#include "core/fields.h"
#include "core/screen_layout.h"
#include "editing/sides.h"
#include "lists/numbering.h"
#include "mainscreen/main_screen.h"
#include "screen/keys.h"

#include <optional>

namespace pelkora {

namespace {

void openPanel(Context &ctx, const Rect &p) {
  saveRegion(ctx, p.left, p.right, p.top, p.bottom);
}

void framePanel(Context &ctx, const Rect &p) {
  clearRect(ctx, p.left, p.right, p.top, p.bottom);
  drawBox(ctx, p.left, p.right, p.top, p.bottom);
}

void restorePanel(Context &ctx, const Rect &p) {
  restoreRegion(ctx, p.left, p.right, p.top, p.bottom);
}

struct OldField {
  int row, column;
};

// Leaving the old field shows it in the text colours again. It is read back
// now, not before the key's action, so a number the action has just shown
// in that very field stays.
void leaveOldField(Context &ctx, OldField old) {
  showFieldPlain(ctx, old.row, old.column);
}

void openOtherPanel(Context &ctx, OldField old) {
  commitUnlessOtherPanel(ctx);
  openPanel(ctx, kOtherPanel);
  leaveOldField(ctx, old);
  framePanel(ctx, kOtherPanel);
  ctx.reg.cursorColumn = col::Charge;
  showChargesPanel(ctx);
  highlightField(ctx, kFirstChargeRow, col::Charge);
}

// Colour panel and summary: the cursor stands on no field while they show.
void openFieldlessPanel(Context &ctx, const Rect &panel) {
  commitUnlessOtherPanel(ctx);
  openPanel(ctx, panel);
  showFieldPlain(ctx, ctx.reg.cursorRow, ctx.reg.cursorColumn);
  ctx.reg.cursorColumn = col::None;
  framePanel(ctx, panel);
}

void help(Context &ctx, OldField old) {
  commitUnlessOtherPanel(ctx);
  const auto numberField = proposedNumberField(ctx.reg);
  std::string number;
  if (numberField)
    number = readField(ctx, numberField->row, numberField->column);
  showHelp(ctx);
  drawMainFrame(ctx);
  drawCheckColumns(ctx);
  drawAtmList(ctx);
  drawDepositList(ctx);
  if (numberField)
    printField(ctx, numberField->row, numberField->column, number);
  // The Other panel, which this key has closed, leaves no field to come
  // back to (its column would read the lists into a charge): the cursor
  // goes to the check list as after F1. From the colour panel or the summary
  // the cursor stays on no field until a function key.
  if (old.column == col::Charge)
    toChecks(ctx);
  highlightField(ctx, ctx.reg.cursorRow, ctx.reg.cursorColumn);
}

// The summary of the lists as the quit would save them: an entry opened by
// Ins that has no amount yet is not one of their entries, so neither its
// place in the count nor a mark set on it shows.
void showListedSummary(Context &ctx) {
  const RegisterData listed = prepareMonthSave(ctx.reg, ctx.inserted);
  RegisterData &reg = ctx.reg;
  reg.markedCheckCount = listed.markedCheckCount;
  reg.markedAtmCount = listed.markedAtmCount;
  reg.markedDepositCount = listed.markedDepositCount;
  reg.chargeCount = listed.chargeCount;
  reg.summaryTotals = listed.summaryTotals;
  reg.checkbookBalance = listed.checkbookBalance;
  reg.statementBalance = listed.statementBalance;
  showSummary(ctx, listed);
}

} // namespace

void closeOpenPanel(Context &ctx, std::uint8_t key, KeySource source) {
  switch (ctx.reg.activeFunctionKey) {
  case scan::F7:
    storeField(ctx, ctx.reg.cursorRow, ctx.reg.cursorColumn);
    restorePanel(ctx, kOtherPanel);
    return;
  case scan::F8:
    // Esc leaves the colours as they are; only F1 and F2 themselves choose
    // a scheme.
    adjustColour(ctx, source == KeySource::EscOnPanel ? 0 : key);
    return;
  case scan::F9:
    restorePanel(ctx, kSummaryPanel);
    return;
  }
}

void dispatchFunctionKey(Context &ctx, std::uint8_t key, KeySource source) {
  RegisterData &reg = ctx.reg;
  closeOpenPanel(ctx, key, source);
  if (key >= scan::F1 && key <= scan::F6)
    return goToSide(ctx, key);
  reg.activeFunctionKey = key;
  const OldField old{reg.cursorRow, reg.cursorColumn};
  removeBlankEntry(ctx);

  switch (key) {
  case scan::F7:
    openOtherPanel(ctx, old);
    break;
  case scan::F8:
    openFieldlessPanel(ctx, kColourPanel);
    showColourPanel(ctx);
    break;
  case scan::F9:
    openFieldlessPanel(ctx, kSummaryPanel);
    showListedSummary(ctx);
    break;
  case scan::F10:
    help(ctx, old);
    break;
  }
  clearEntryBuffer(ctx);
}

} // namespace pelkora
