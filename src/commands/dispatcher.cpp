#include "commands/dispatcher.h"

#include "commands/charges.h"
#include "commands/colour_settings.h"
#include "commands/help.h"
#include "commands/summary.h"
#include "core/field_map.h"
#include "core/fields.h"
#include "core/panel.h"
#include "core/screen_layout.h"
#include "editing/sides.h"
#include "screen/keys.h"

namespace pelkora {

namespace {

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
  saveUnder(ctx, kOtherPanel);
  leaveOldField(ctx, old);
  frameRect(ctx, kOtherPanel);
  ctx.reg.cursorColumn = col::Charge;
  showChargesPanel(ctx);
  highlightField(ctx, kFirstChargeRow, col::Charge);
}

// Colour panel and summary: the cursor stands on no field while they show.
void openFieldlessPanel(Context &ctx, const Rect &panel) {
  commitUnlessOtherPanel(ctx);
  saveUnder(ctx, panel);
  showFieldPlain(ctx, ctx.reg.cursorRow, ctx.reg.cursorColumn);
  ctx.reg.cursorColumn = col::None;
  frameRect(ctx, panel);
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
    restoreUnder(ctx, kOtherPanel);
    return;
  case scan::F8:
    // Esc leaves the colours as they are; only F1 and F2 themselves choose
    // a scheme.
    adjustColour(ctx, source == KeySource::EscOnPanel ? 0 : key);
    return;
  case scan::F9:
    restoreUnder(ctx, kSummaryPanel);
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
    commitUnlessOtherPanel(ctx);
    openPanel(ctx, kHelpPanel);
    break;
  }
  clearEntryBuffer(ctx);
}

} // namespace pelkora
