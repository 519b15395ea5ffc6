#include "commands/dispatcher.h"

#include "commands/charges.h"
#include "commands/colour_settings.h"
#include "commands/help.h"
#include "commands/summary.h"
#include "core/field_map.h"
#include "core/fields.h"
#include "core/panel.h"
#include "editing/sides.h"

namespace pelkora {

namespace {

// The panels of F7 to F10, by the key that opens them; F1 to F6 move the
// cursor to a list instead (goToSide).
struct FunctionKeyPanel {
  std::uint8_t key;
  const Panel *panel;
};

constexpr FunctionKeyPanel kFunctionKeyPanels[] = {
    {scan::F7, &kOtherChargesPanel},
    {scan::F8, &kColourSettingsPanel},
    {scan::F9, &kReconciliationPanel},
    {scan::F10, &kHelpPanel},
};

const Panel *panelOf(std::uint8_t key) {
  for (const FunctionKeyPanel &f : kFunctionKeyPanels)
    if (f.key == key)
      return f.panel;
  return nullptr;
}

// Only a panel that leaves the keys to the main loop can still be open once
// the main loop routes a key: the help has closed itself by then.
const Panel *recordedPanel(const Context &ctx) {
  const Panel *panel = panelOf(ctx.reg.activeFunctionKey);
  return panel && !panel->key ? panel : nullptr;
}

} // namespace

void openFieldlessPanel(Context &ctx, const Rect &panel) {
  saveUnder(ctx, panel);
  showFieldPlain(ctx, ctx.reg.cursorRow, ctx.reg.cursorColumn);
  ctx.reg.cursorColumn = col::None;
  frameRect(ctx, panel);
}

bool functionKeyPanelOpen(const Context &ctx) {
  return recordedPanel(ctx) != nullptr;
}

void closeOpenPanel(Context &ctx, Key by) {
  if (const Panel *open = recordedPanel(ctx))
    open->close(ctx, by);
}

void dispatchFunctionKey(Context &ctx, std::uint8_t key, KeySource source) {
  closeOpenPanel(ctx, source == KeySource::EscOnPanel ? Key::character(kEsc) : Key::scan(key));
  if (key >= scan::F1 && key <= scan::F6)
    return goToSide(ctx, key);
  const Panel *panel = panelOf(key);
  if (!panel)
    return;
  ctx.reg.activeFunctionKey = key;
  removeBlankEntry(ctx);
  // The digits typed just before are kept; a charge the Other panel's
  // closing has stored already.
  commitUnlessOtherPanel(ctx);
  openPanel(ctx, *panel);
  clearEntryBuffer(ctx);
}

} // namespace pelkora
