#include "shell/key_loop.h"

#include "commands/colour_settings.h"
#include "commands/dispatcher.h"
#include "commands/statement_panel.h"
#include "commands/summary.h"
#include "core/panel.h"
#include "editing/field_entry.h"
#include "editing/movement.h"
#include "lists/insert_delete.h"
#include "lists/paging.h"
#include "screen/keys.h"
#include "shell/leaving.h"
#include "shell/quit.h"
#include "shell/session_hooks.h"

#include <array>
#include <initializer_list>

namespace pelkora {

namespace {

void moveHandler(Context &ctx, std::uint8_t code) {
  moveCursor(ctx, code);
}
void pageHandler(Context &ctx, std::uint8_t code) {
  turnCheckPage(ctx, code);
}
void functionKeyHandler(Context &ctx, std::uint8_t code) {
  dispatchFunctionKey(ctx, code);
}
void statementHandler(Context &ctx, std::uint8_t) {
  reopenStatementPanel(ctx);
}
void colourHandler(Context &ctx, std::uint8_t code) {
  adjustColour(ctx, code);
}
void insertHandler(Context &ctx, std::uint8_t) {
  insertEntry(ctx);
}
void deleteHandler(Context &ctx, std::uint8_t) {
  deleteEntry(ctx);
}

// The extended keys of the main loop, tested from top to bottom. Any other
// scan code (Shift, Alt and other Ctrl combinations, F11) is dropped
// without a sound; so is F12 while no statement is loaded.
struct Route {
  std::initializer_list<std::uint8_t> codes;
  void (*handler)(Context &, std::uint8_t);
};

const std::array<Route, 7> kRoutes = {{
    {{scan::Up, scan::Down, scan::Left, scan::Right}, moveHandler},
    {{scan::PgUp, scan::PgDn, scan::Home, scan::End}, pageHandler},
    {{scan::F1, scan::F2, scan::F3, scan::F4, scan::F5, scan::F6, scan::F7, scan::F8, scan::F9,
      scan::F10},
     functionKeyHandler},
    {{scan::CtrlF1, scan::CtrlF2, scan::CtrlF3, scan::CtrlF4}, colourHandler},
    {{scan::Ins}, insertHandler},
    {{scan::Del}, deleteHandler},
    {{scan::F12}, statementHandler},
}};

} // namespace

void routeKey(Context &ctx, Key key) {
  if (ctx.panel)
    return answerPanelKey(ctx, key);
  if (!key.extended) {
    const std::uint8_t c = upperCase(key.code);
    if (c == kEsc)
      return confirmQuit(ctx);
    // The summary's own letters; every other character, there as
    // elsewhere, goes to the field under the cursor.
    if (answerSummaryKey(ctx, c))
      return;
    return typeCharacter(ctx, c);
  }
  for (const Route &route : kRoutes)
    for (std::uint8_t code : route.codes)
      if (code == key.code)
        return route.handler(ctx, key.code);
}

void answerKey(Context &ctx, Key key) {
  routeKey(ctx, key);
  keepSession(ctx);
}

int mainKeyLoop(Context &ctx) {
  ctx.console.onSuspend = [&ctx] { suspendProgram(ctx); };
  try {
    while (!ctx.quit)
      answerKey(ctx, waitForKey(ctx.console));
  } catch (const RunInterrupted &interruption) {
    return leaveOnSignal(ctx, interruption.event);
  }
  return 0;
}

} // namespace pelkora
