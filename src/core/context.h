#pragma once
// The one state object of a run: the console, the register, the rows saved
// under a panel and the panel open, the entry buffer and the remembered
// inserted entry. Created once by the program entry and handed by reference
// to every procedure.

#include "core/primitives.h"
#include "register/month.h"
#include "register/register_data.h"
#include "screen/console.h"
#include "session/session_keeper.h"
#include "statement/load.h"
#include "storage/data_files.h"
#include "storage/history.h"
#include "storage/reconciled_lines.h"
#include "system/file_ops.h"

#include <any>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelkora {

struct Panel;

struct Context {
  explicit Context(Console &c) : console(c) {}

  Console &console;
  RegisterData reg = startRegister();
  SavedRows savedRows;
  // Digits typed into the field under the cursor, right-aligned in the
  // field's digit width; empty when nothing is being typed.
  std::string entryBuffer;
  std::vector<InsertedEntry> inserted;
  // The bank's statement named on the command line, while one is loaded.
  std::optional<LoadedStatement> statement;
  // The bank's closing balance --closing gives where no statement file is
  // loaded (with a file, the statement holds it).
  std::optional<std::int64_t> closingOption;
  // With a statement: the lines the account reconciled before, as the start
  // found them (none where a damaged file was set aside; Unreadable where
  // the file is left alone and no save writes it), and the line the
  // statement's panel says of a file that could not be used.
  FoundReconciledLines reconciled;
  std::string reconciledNote;

  // The panel that takes the keys while it is open (core/panel.h), its own
  // state, and the steps of the start that wait for it to close.
  const Panel *panel = nullptr;
  std::any panelState;
  std::vector<void (*)(Context &)> afterPanel;

  // Where the data files and the help file are looked for.
  std::filesystem::path dataDir = ".";
  // The help text shown when the help file cannot be read; left empty, the
  // text built into the program from the shipped help file.
  std::string builtInHelp;

  // The local time a save at quit records in the history; a test fixes it.
  std::tm (*clock)() = localNow;
  // The system calls the save at quit makes; a test makes one of them fail.
  FileOps realFiles;
  FileOps *files = &realFiles;

  // The session file kept as the register changes; off until start-up
  // begins it.
  SessionState session;
  // The statement the work carried on with was begun with, as its session
  // kept it (none where no work was carried on, or it had none): matched
  // with the statement of this run at the start, and kept on in this run's
  // session where the run has no statement.
  SessionStatement workStatement;

  // Data files the loader could not read whole, as they were; the save at
  // quit keeps a copy of each before it replaces them.
  std::vector<DamagedFile> damaged;
  // What each data file held when the run read it: the save at quit asks
  // before it replaces one that another program has changed since.
  std::vector<FileStamp> filesAtStart;
  // Lines for stderr once the terminal is restored, as the program ends.
  std::vector<std::string> notesAtExit;

  // Set once the quit was confirmed and the files were saved.
  bool quit = false;
};

// The screen primitives in the register's colours and the context's saved rows.
inline void printAt(Context &ctx, int row, int column, std::string_view text) {
  printAt(ctx.console, ctx.reg.colours, row, column, text);
}
inline void clearRect(Context &ctx, int left, int right, int top, int bottom) {
  clearRect(ctx.console, left, right, top, bottom);
}
inline void drawBox(Context &ctx, int left, int right, int top, int bottom) {
  drawBox(ctx.console, ctx.reg.colours, left, right, top, bottom);
}
inline void saveRegion(Context &ctx, int left, int right, int top, int bottom) {
  saveRegion(ctx.console, ctx.savedRows, left, right, top, bottom);
}
inline void restoreRegion(Context &ctx, int left, int right, int top, int bottom) {
  restoreRegion(ctx.console, ctx.savedRows, left, right, top, bottom);
}
inline void warningBeep(Context &ctx) {
  warningBeep(ctx.console);
}
inline void setTextColours(Context &ctx) {
  ctx.console.setColours(ctx.reg.colours.foreground, ctx.reg.colours.background);
}
inline void setFrameColours(Context &ctx) {
  ctx.console.setColours(ctx.reg.colours.border, ctx.reg.colours.background);
}
inline void setBlinkColours(Context &ctx) {
  ctx.console.setColours(ctx.reg.colours.foreground + 16, ctx.reg.colours.background);
}

} // namespace pelkora
