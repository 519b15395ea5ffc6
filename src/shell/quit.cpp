#include "shell/quit.h"

#include "commands/dispatcher.h"
#include "commands/summary.h"
#include "editing/field_entry.h"
#include "editing/fields.h"
#include "screen/keys.h"
#include "shell/session.h"
#include "storage/generations.h"
#include "storage/session_file.h"

namespace pelkora {

namespace {

// The quit box: rows 10 to 14, frame in columns 19 to 68.
constexpr int kBoxLeft = 18, kBoxRight = 68, kBoxTop = 10, kBoxBottom = 14;

void showSaveError(Context &ctx, const std::string &error) {
  std::string text = error.rfind("Cannot save", 0) == 0 ? error : "Cannot save: " + error;
  // Inside the frame, columns 21 to 66.
  constexpr std::size_t kRoom = 46;
  if (text.size() > kRoom)
    text.resize(kRoom);
  printAt(ctx, 13, 21, std::string(kRoom, ' '));
  printAt(ctx, 13, 21 + static_cast<int>((kRoom - text.size()) / 2), text);
}

} // namespace

void confirmQuit(Context &ctx) {
  RegisterData &reg = ctx.reg;
  const std::uint8_t active = reg.activeFunctionKey;
  if (active == scan::F7 || active == scan::F8 || active == scan::F9)
    return dispatchFunctionKey(ctx, scan::F1, KeySource::EscOnPanel);

  // What was typed counts whatever the answer.
  commitField(ctx, reg.cursorRow, reg.cursorColumn);
  saveRegion(ctx, kBoxLeft, kBoxRight, kBoxTop, kBoxBottom);
  clearRect(ctx, kBoxLeft, kBoxRight, kBoxTop, kBoxBottom);
  drawBox(ctx, kBoxLeft, kBoxRight, kBoxTop, kBoxBottom);
  printAt(ctx, 12, 25, "Are you sure you want to QUIT    (Y/N)");
  // The one sign on screen that the session file could not be written.
  if (ctx.session.failure)
    printAt(ctx, 11, 22, "Unsaved work was not protected from a crash");

  bool saveTookEffect = false;
  for (;;) {
    const Key key = waitForKey(ctx.console);
    const std::uint8_t c = key.extended ? 0 : upperCase(key.code);
    if (c == 'N') {
      restoreRegion(ctx, kBoxLeft, kBoxRight, kBoxTop, kBoxBottom);
      highlightField(ctx, reg.cursorRow, reg.cursorColumn);
      return;
    }
    if (c == 'Y') {
      computeSummary(reg);
      // A save that fails keeps the program running with everything in
      // memory; the box says why and Y tries again.
      // After a save that took effect but could not be finished, Y only
      // finishes it: saving again would record the month twice.
      if (auto error = saveTookEffect ? finishChange(ctx.dataDir, *ctx.files)
                                      : saveAtQuit(reg, ctx.dataDir, ctx.clock(), *ctx.files,
                                                   sessionAtSave(ctx))) {
        saveTookEffect = error->committed;
        showSaveError(ctx, error->words);
        warningBeep(ctx);
        continue;
      }
      endSession(ctx);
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
