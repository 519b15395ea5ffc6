#pragma once
// A panel: what is drawn over the main screen, or in its place, and closed
// again, as one row of four operations.
//
// A panel with a key handler of its own (the help, the statement's panel,
// the quit question, the offer of an earlier run's work, the title) takes
// every key of the main loop while it is open, and says when it closes.
// One without (the Other charges, the colours, the summary) leaves the keys
// to the main loop's routing and stays open until the next function key or
// Esc closes it; which of those is open is known from activeFunctionKey
// alone, and the dispatcher closes it.

#include "core/context.h"
#include "core/screen_layout.h"
#include "screen/keys.h"

#include <any>
#include <initializer_list>

namespace pelkora {

enum class PanelAnswer { StaysOpen, Closes };

struct Panel {
  // Sets up what the panel needs before it is first drawn: its own state
  // (unless the step that opens it has made it already) and the characters
  // it is going to cover saved.
  void (*open)(Context &);
  // Shows it from the register and its state: once opened, and after each
  // key it stays open for.
  void (*draw)(Context &);
  // A key while it is open; null for a panel that leaves the keys to the
  // main loop's routing.
  PanelAnswer (*key)(Context &, Key);
  // Puts back what it covered, or shows what comes after it. `by` is the
  // key that closed it.
  void (*close)(Context &, Key by);
};

// Opens and draws `panel`. One with a key handler takes the keys from now
// on (ctx.panel); one without is open only as its caller records it.
void openPanel(Context &ctx, const Panel &panel);
// A key of the main loop while ctx.panel is open: handed to it, which draws
// it again or, when it says so, closes it; then the steps that waited for it
// to close run.
void answerPanelKey(Context &ctx, Key key);
// Runs `steps` in turn. A step that opens a panel with a key handler makes
// the rest wait until that panel has closed.
using PanelStep = void (*)(Context &);
void runInTurn(Context &ctx, std::initializer_list<PanelStep> steps);

// The state of the open panel, which its open made with
// ctx.panelState.emplace<State>().
template <typename State> State &panelState(Context &ctx) {
  return std::any_cast<State &>(ctx.panelState);
}

// A key as the answer to a Y/N question: Y or N in either case. Any other
// key, extended keys and Esc included, beeps and answers nothing.
enum class YesNo { Yes, No, Neither };
YesNo yesNoAnswer(Context &ctx, Key key);

// The screen primitives on a panel's rectangle: the characters under it
// saved, its inside blanked and its frame drawn, the characters put back.
void saveUnder(Context &ctx, const Rect &panel);
void frameRect(Context &ctx, const Rect &panel);
void restoreUnder(Context &ctx, const Rect &panel);

} // namespace pelkora
