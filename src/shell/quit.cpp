#include "shell/quit.h"

#include "commands/dispatcher.h"
#include "commands/summary.h"
#include "core/screen_layout.h"
#include "editing/field_entry.h"
#include "editing/fields.h"
#include "lists/insert_delete.h"
#include "lists/numbering.h"
#include "screen/keys.h"
#include "shell/session_hooks.h"
#include "storage/generations.h"

namespace pelkora {

namespace {

// The question, and below it the line that says why a save failed, which
// may take the whole inside of the frame, columns 21 to 66.
constexpr int kQuestionRow = 12, kQuestionColumn = 25;
constexpr int kErrorRow = 13, kErrorColumn = kQuitBox.left + 3;
// Above the question: the one sign on screen that the session file could
// not be written.
constexpr int kUnprotectedRow = 11, kUnprotectedColumn = 22;

void showSaveError(Context &ctx, const std::string &error) {
  std::string text = error.rfind("Cannot save", 0) == 0 ? error : "Cannot save: " + error;
  constexpr std::size_t kRoom = 46;
  if (text.size() > kRoom)
    text.resize(kRoom);
  printAt(ctx, kErrorRow, kErrorColumn, std::string(kRoom, ' '));
  printAt(ctx, kErrorRow, kErrorColumn + static_cast<int>((kRoom - text.size()) / 2), text);
}

} // namespace

void confirmQuit(Context &ctx) {
  RegisterData &reg = ctx.reg;
  const std::uint8_t active = reg.activeFunctionKey;
  if (active == scan::F7 || active == scan::F8 || active == scan::F9)
    return dispatchFunctionKey(ctx, scan::F1, KeySource::EscOnPanel);

  // What was typed counts whatever the answer.
  commitFieldUnderCursor(ctx);
  const Rect &box = kQuitBox;
  saveRegion(ctx, box.left, box.right, box.top, box.bottom);
  clearRect(ctx, box.left, box.right, box.top, box.bottom);
  drawBox(ctx, box.left, box.right, box.top, box.bottom);
  printAt(ctx, kQuestionRow, kQuestionColumn, "Are you sure you want to QUIT    (Y/N)");
  if (ctx.session.failure)
    printAt(ctx, kUnprotectedRow, kUnprotectedColumn,
            "Unsaved work was not protected from a crash");

  bool saveTookEffect = false;
  for (;;) {
    const Key key = waitForKey(ctx.console);
    const std::uint8_t c = key.extended ? 0 : upperCase(key.code);
    if (c == 'N') {
      restoreRegion(ctx, box.left, box.right, box.top, box.bottom);
      highlightField(ctx, reg.cursorRow, reg.cursorColumn);
      return;
    }
    if (c == 'Y') {
      // An entry opened by Ins and never given an amount is left blank by
      // the quit too: it goes before the balances and the files see it.
      // The lists on screen stay as they are until the save has worked, so
      // after a failed one they still match the register.
      RegisterData saved = withoutInsertedEntries(ctx);
      carryNextNumber(saved);
      computeSummary(saved);
      // A save that fails keeps the program running with everything in
      // memory; the box says why and Y tries again.
      // After a save that took effect but could not be finished, Y only
      // finishes it: saving again would record the month twice.
      if (auto error = saveTookEffect ? finishChange(ctx.dataDir, *ctx.files)
                                      : saveAtQuit(saved, ctx.dataDir, ctx.clock(), *ctx.files,
                                                   sessionAtQuit(ctx))) {
        saveTookEffect = error->committed;
        showSaveError(ctx, error->words);
        warningBeep(ctx);
        continue;
      }
      endRunSession(ctx);
      setTextColours(ctx);
      ctx.console.clearScreen();
      ctx.console.present();
      ctx.quit = true;
      return;
    }
    warningBeep(ctx);
  }
}

} // namespace pelkora
