#include "shell/startup.h"

#include "commands/colour_settings.h"
#include "commands/dispatcher.h"
#include "commands/summary.h"
#include "editing/field_entry.h"
#include "editing/fields.h"
#include "lists/insert_delete.h"
#include "lists/paging.h"
#include "mainscreen/main_screen.h"
#include "screen/keys.h"
#include "storage/data_files.h"
#include "storage/generations.h"
#include "title/title_screen.h"

#include <array>
#include <initializer_list>

namespace pelkora {

std::optional<std::string> loadAtStart(RegisterData &reg, const std::filesystem::path &dir) {
  reg = startRegister();
  // Only missing files are made, from the start values; a file that exists
  // is never written over before it has been read.
  if (auto error = createMissingFiles(reg, dir))
    return error;
  return readRegisterFiles(reg, dir);
}

std::optional<std::string> startUp(Context &ctx) {
  if (auto error = loadAtStart(ctx.reg, ctx.dataDir))
    return error;
  showStart(ctx);
  return std::nullopt;
}

void showStart(Context &ctx) {
  ctx.console.clearScreen();
  showTitleScreen(ctx.console);
  // Whatever key leaves the title is used up by it, Esc included.
  waitForKey(ctx.console);

  drawMainScreen(ctx);
}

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
// scan code (Shift, Alt and other Ctrl combinations, F11, F12) is dropped
// without a sound.
struct Route {
  std::initializer_list<std::uint8_t> codes;
  void (*handler)(Context &, std::uint8_t);
};

const std::array<Route, 6> kRoutes = {{
    {{scan::Up, scan::Down, scan::Left, scan::Right}, moveHandler},
    {{scan::PgUp, scan::PgDn, scan::Home, scan::End}, pageHandler},
    {{scan::F1, scan::F2, scan::F3, scan::F4, scan::F5, scan::F6, scan::F7, scan::F8, scan::F9,
      scan::F10},
     functionKeyHandler},
    {{scan::CtrlF1, scan::CtrlF2, scan::CtrlF3, scan::CtrlF4}, colourHandler},
    {{scan::Ins}, insertHandler},
    {{scan::Del}, deleteHandler},
}};

std::uint8_t upperCase(std::uint8_t c) {
  return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}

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

void routeKey(Context &ctx, Key key) {
  if (!key.extended) {
    const std::uint8_t c = upperCase(key.code);
    if (c == kEsc)
      return confirmQuit(ctx);
    return typeCharacter(ctx, c);
  }
  for (const Route &route : kRoutes)
    for (std::uint8_t code : route.codes)
      if (code == key.code)
        return route.handler(ctx, key.code);
}

void mainKeyLoop(Context &ctx) {
  while (!ctx.quit)
    if (auto key = ctx.console.readKey())
      routeKey(ctx, *key);
}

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
                                      : saveAtQuit(reg, ctx.dataDir, ctx.clock(), *ctx.files)) {
        saveTookEffect = error->committed;
        showSaveError(ctx, error->words);
        warningBeep(ctx);
        continue;
      }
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
