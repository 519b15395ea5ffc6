/*
 * Runs panels through open, draw, key and close, and holds queued steps back meanwhile. ctx.panel
 * decides both: openPanel sets it for a panel with a key handler, and answerPanelKey clears it.
 * The queue moves on only while it is null.
 */
#include "core/panel.h"

#include <cassert>

namespace pelkora {

namespace {

// The steps waiting for the open panel to close, one at a time, until one
// opens a panel of its own.
void runWaitingSteps(Context &ctx) {
  while (!ctx.panel && !ctx.afterPanel.empty()) {
    const PanelStep step = ctx.afterPanel.front();
    // Taken off the queue before it runs, since the step may call runInTurn, which replaces the
    // whole queue.
    ctx.afterPanel.erase(ctx.afterPanel.begin());
    step(ctx);
  }
}

} // namespace

void openPanel(Context &ctx, const Panel &panel) {
  assert(!ctx.panel && "one panel takes the keys at a time");
  if (panel.key)
    ctx.panel = &panel;
  panel.open(ctx);
  panel.draw(ctx);
}

void answerPanelKey(Context &ctx, Key key) {
  const Panel &panel = *ctx.panel;
  if (panel.key(ctx, key) == PanelAnswer::StaysOpen)
    return panel.draw(ctx);
  ctx.panel = nullptr;
  panel.close(ctx, key);
  assert(!ctx.panel && "a panel's close opens no other; a step after it may");
  // Reset only after close, which may still read the state, and before the waiting steps, which
  // may make a new one.
  ctx.panelState.reset();
  runWaitingSteps(ctx);
}

void runInTurn(Context &ctx, std::initializer_list<PanelStep> steps) {
  ctx.afterPanel.assign(steps.begin(), steps.end());
  runWaitingSteps(ctx);
}

YesNo yesNoAnswer(Context &ctx, Key key) {
  // Extended codes become 0, so none passes for a letter.
  const std::uint8_t c = key.extended ? 0 : upperCase(key.code);
  if (c == 'Y')
    return YesNo::Yes;
  if (c == 'N')
    return YesNo::No;
  warningBeep(ctx);
  return YesNo::Neither;
}

void saveUnder(Context &ctx, const Rect &p) {
  saveRegion(ctx, p.left, p.right, p.top, p.bottom);
}

void frameRect(Context &ctx, const Rect &p) {
  clearRect(ctx, p.left, p.right, p.top, p.bottom);
  drawBox(ctx, p.left, p.right, p.top, p.bottom);
}

void restoreUnder(Context &ctx, const Rect &p) {
  restoreRegion(ctx, p.left, p.right, p.top, p.bottom);
}

} // namespace pelkora
