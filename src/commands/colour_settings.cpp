#include "commands/colour_settings.h"

#include "commands/dispatcher.h"
#include "core/fields.h"
#include "core/screen_layout.h"
#include "editing/field_entry.h"
#include "lists/numbering.h"
#include "lists/paging.h"
#include "mainscreen/main_screen.h"
#include "screen/keys.h"

#include <array>
#include <string_view>

namespace pelkora {

namespace {

// What a colour key redraws once its setting has changed.
enum class Redraw {
  Highlight,   // the field under the cursor only
  Lists,       // the lists over the old frame, which keeps its text colour
  WholeScreen, // frame, banner, menu and lists
};

struct Scheme {
  std::uint8_t key;
  ColourSettings colours; // background, foreground, cursor, border
};

constexpr Scheme kSchemes[] = {
    {scan::F1, {7, 0, 3, 11}}, // Monochrome, the start values
    {scan::F2, {0, 8, 3, 3}},  // LCD
};

// One setting stepped per key: past `limit` (reached going down when step
// is negative, going up when it is positive) it first jumps to `wrapTo`.
struct Step {
  std::uint8_t key;
  std::int32_t ColourSettings::*setting;
  int limit;
  int wrapTo;
  int step;
  Redraw redraw;
};

constexpr Step kSteps[] = {
    {scan::CtrlF1, &ColourSettings::background, 0, 7, -1, Redraw::WholeScreen},
    {scan::CtrlF2, &ColourSettings::foreground, 0, 15, -1, Redraw::Lists},
    {scan::CtrlF3, &ColourSettings::border, 15, 0, +1, Redraw::WholeScreen},
    {scan::CtrlF4, &ColourSettings::cursor, 7, -1, +1, Redraw::Highlight},
};

constexpr std::array<std::string_view, 9> kPanelLines = {
    "Monochrome . . . . . . . . <F1>  ",  "LCD  . . . . . . . . . . . <F2>  ",
    "Color                            ",  " Background  . . . . . Ctrl<F1>  ",
    " Foreground  . . . . . Ctrl<F2>  ",  " Border  . . . . . . . Ctrl<F3>  ",
    " Cursor  . . . . . . . Ctrl<F4>  ",  "                                 ",
    "<ESC> . . . . . . . . . return    ",
};
constexpr int kPanelRow = 12;
constexpr int kPanelColumn = 28;

void applyStep(ColourSettings &colours, const Step &s) {
  int value = colours.*s.setting;
  if (s.step < 0 ? value <= s.limit : value >= s.limit)
    value = s.wrapTo;
  colours.*s.setting = value + s.step;
}

void redrawMainScreen(Context &ctx, Redraw redraw) {
  // The lists are drawn again from the register, so digits typed into the
  // field under the cursor go into it first, as before any other command.
  commitFieldUnderCursor(ctx);
  // The lists are drawn down to their last entries only, and the cursor may
  // be moved below: its old highlight goes first.
  showFieldPlain(ctx, ctx.reg.cursorRow, ctx.reg.cursorColumn);
  if (redraw == Redraw::WholeScreen)
    drawMainFrame(ctx);
  drawCheckColumns(ctx);
  showProposedNumber(ctx);
  placeAtFirstEmptySlot(ctx);
  drawAtmList(ctx);
  drawDepositList(ctx);
  ctx.console.placeCursor(ctx.reg.cursorRow, ctx.reg.cursorColumn);
  typeCharacter(ctx, kEnter);
}

void openColourSettings(Context &ctx) {
  openFieldlessPanel(ctx, kColourPanel);
}

// Esc leaves the colours as they are; only F1 and F2 themselves choose a
// scheme.
void closeColourSettings(Context &ctx, Key by) {
  adjustColour(ctx, by.extended ? by.code : 0);
}

} // namespace

const Panel kColourSettingsPanel = {openColourSettings, showColourPanel, nullptr,
                                    closeColourSettings};

void adjustColour(Context &ctx, std::uint8_t key) {
  RegisterData &reg = ctx.reg;
  if (reg.activeFunctionKey == scan::F7 || reg.activeFunctionKey == scan::F9)
    return;
  if (reg.activeFunctionKey == scan::F8) {
    restoreUnder(ctx, kColourPanel);
  }
  setTextColours(ctx);

  for (const Scheme &s : kSchemes) {
    if (s.key == key) {
      reg.colours = s.colours;
      setTextColours(ctx);
      redrawMainScreen(ctx, Redraw::WholeScreen);
    }
  }
  for (const Step &s : kSteps) {
    if (s.key != key)
      continue;
    applyStep(reg.colours, s);
    setTextColours(ctx);
    if (s.redraw == Redraw::Highlight)
      highlightField(ctx, reg.cursorRow, reg.cursorColumn);
    else
      redrawMainScreen(ctx, s.redraw);
  }
  setTextColours(ctx);
}

void showColourPanel(Context &ctx) {
  Console &con = ctx.console;
  for (std::size_t i = 0; i < kPanelLines.size(); ++i) {
    con.placeCursor(kPanelRow + static_cast<int>(i), kPanelColumn);
    con.printText(kPanelLines[i], true);
  }
}

} // namespace pelkora
