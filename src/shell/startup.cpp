#include "shell/startup.h"

#include "commands/statement_panel.h"
#include "core/panel.h"
#include "core/reconciled_before.h"
#include "mainscreen/main_screen.h"
#include "shell/recovery.h"
#include "storage/data_files.h"
#include "storage/generations.h"
#include "title/title_screen.h"

namespace pelkora {

namespace {

void openTitle(Context &ctx) {
  ctx.console.clearScreen();
}

void drawTitle(Context &ctx) {
  showTitleScreen(ctx.console);
}

// Whatever key leaves the title is used up by it, Esc included.
PanelAnswer titleKey(Context &, Key) {
  return PanelAnswer::Closes;
}

// What comes after the title draws over it.
void closeTitle(Context &, Key) {}

const Panel kTitlePanel = {openTitle, drawTitle, titleKey, closeTitle};

void showTitle(Context &ctx) {
  openPanel(ctx, kTitlePanel);
}

// Said when the run ends, where it stays readable: the balances of the
// register the user goes on with leave out what its lists cannot hold.
void noteEntriesBeyondTheLists(Context &ctx) {
  for (std::string &note : entriesBeyondTheLists(ctx.reg))
    ctx.notesAtExit.push_back(std::move(note));
}

// The bank's statement is matched with the register the user goes on with;
// its ticks are then unsaved work like typed ones.
void showStatementAtStart(Context &ctx) {
  if (!ctx.statement)
    return;
  readReconciledBefore(ctx);
  standStatementLines(ctx);
  tickFromStatement(ctx);
  drawMainScreen(ctx);
  showStatementPanel(ctx);
}

} // namespace

std::optional<std::string> findStartObstacle(const std::filesystem::path &dir) {
  FileOps ops;
  return findSaveObstacle(dir, ops);
}

std::optional<std::string> loadAtStart(RegisterData &reg, const std::filesystem::path &dir,
                                       std::vector<DamagedFile> *damaged,
                                       std::vector<FileStamp> *stamps) {
  reg = startRegister();
  // Only missing files are made, from the start values; a file that exists
  // is never written over before it has been read.
  FileOps ops;
  if (auto error = createMissingFiles(reg, dir, ops))
    return error;
  return readRegisterFiles(reg, dir, ops, damaged, stamps);
}

std::optional<std::string> startUp(Context &ctx, Obstacles obstacles) {
  if (obstacles == Obstacles::NotLookedFor)
    if (auto obstacle = findStartObstacle(ctx.dataDir))
      return obstacle;
  if (auto error = loadAtStart(ctx.reg, ctx.dataDir, &ctx.damaged, &ctx.filesAtStart))
    return error;
  showStart(ctx);
  return std::nullopt;
}

void showStart(Context &ctx) {
  // The unsaved work of an earlier run, if any, is offered back before the
  // main screen shows the register.
  runInTurn(ctx, {showTitle, recoverSession, noteEntriesBeyondTheLists, showStatementAtStart});
}

} // namespace pelkora
