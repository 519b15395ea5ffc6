#include "shell/quit.h"

#include "commands/dispatcher.h"
#include "commands/statement_panel.h"
#include "core/fields.h"
#include "core/panel.h"
#include "core/reconciled_before.h"
#include "core/screen_layout.h"
#include "screen/keys.h"
#include "shell/session_hooks.h"
#include "storage/generations.h"
#include "text/wrap.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelkora {

namespace {

// The quit box. A message under the question takes row 13; one that needs
// more lines makes the box that many rows taller, down to a frame on row 24
// at most. The message may take the whole inside of the frame, columns 21
// to 66. Above the question, the one sign on screen that the session file
// could not be written; where it is not needed, the word that the register
// and the bank disagree.
constexpr int kBoxLeft = kQuitBox.left, kBoxRight = kQuitBox.right, kBoxTop = kQuitBox.top;
constexpr int kQuestionRow = 12, kQuestionColumn = 25, kMessageRow = 13, kLastFrameRow = 24;
constexpr int kMessageColumn = kQuitBox.left + 3, kUnprotectedRow = kQuestionRow - 1;
constexpr std::size_t kRoom = 46;
constexpr std::string_view kUnprotected = "Unsaved work was not protected from a crash";

constexpr const char *kQuestion = "Are you sure you want to QUIT    (Y/N)";
constexpr const char *kFinishQuestion = "The month is saved. Finish now?  (Y/N)";
constexpr const char *kReplaceOneQuestion = "Replace it?                      (Y/N)";
constexpr const char *kReplaceManyQuestion = "Replace them?                    (Y/N)";

// One line centred in the box, cut to the room there is.
void printCentred(Context &ctx, int row, std::string_view text) {
  printAt(ctx, row, kMessageColumn + static_cast<int>((kRoom - std::min(kRoom, text.size())) / 2),
          leading(text, static_cast<int>(kRoom)));
}

// Draws the box as tall as `message` needs, growing `bottom` (the row of
// its lower frame) when it must: the rows it newly covers are saved with
// the others, so that N still puts back exactly what was under the box.
// `notice` (the bank's difference) stands above the question, or under it
// in the place of a message while the row above says that the session
// could not be kept.
void drawQuitBox(Context &ctx, int &bottom, const char *question, const std::string &message,
                 const std::string &notice = {}) {
  const bool noticeAbove = !ctx.session.failure;
  std::vector<std::string> lines =
      wrapWords(!noticeAbove && message.empty() ? notice : message, kRoom, LongWords::Broken);
  const std::size_t most = kLastFrameRow - kMessageRow;
  if (lines.size() > most) {
    lines.resize(most);
    lines.back().resize(std::min(lines.back().size(), kRoom - 3));
    lines.back() += "...";
  }
  const int needed = kMessageRow + std::max(1, static_cast<int>(lines.size()));
  if (needed > bottom) {
    restoreRegion(ctx, kBoxLeft, kBoxRight, kBoxTop, bottom);
    bottom = needed;
    saveRegion(ctx, kBoxLeft, kBoxRight, kBoxTop, bottom);
  }
  clearRect(ctx, kBoxLeft, kBoxRight, kBoxTop, bottom);
  drawBox(ctx, kBoxLeft, kBoxRight, kBoxTop, bottom);
  if (!noticeAbove)
    printCentred(ctx, kUnprotectedRow, kUnprotected);
  else if (!notice.empty())
    printCentred(ctx, kUnprotectedRow, notice);
  printAt(ctx, kQuestionRow, kQuestionColumn, question);
  for (std::size_t i = 0; i < lines.size(); ++i)
    printAt(ctx, kMessageRow + static_cast<int>(i),
            kMessageColumn + static_cast<int>((kRoom - lines[i].size()) / 2), lines[i]);
}

void noteDamagedCopies(Context &ctx) {
  for (const DamagedFile &file : ctx.damaged)
    if (!file.keptAs.empty())
      ctx.notesAtExit.push_back(damagedNote(file));
}

// The session files go with the run: a save that took effect (`saved`)
// removed them in its change, and a quit that had nothing to save leaves
// nothing unsaved.
void leave(Context &ctx, bool saved) {
  endRunSession(ctx, saved);
  setTextColours(ctx);
  ctx.console.clearScreen();
  ctx.console.present();
  ctx.quit = true;
}

// The quit box while it is open.
struct QuitBox {
  int bottom = kQuitBox.bottom; // the row of its lower frame
  std::string notice;           // the bank's difference, where there is one
  std::string message;          // why the last Y could not save
  // After a save that took effect but could not be finished: the month is
  // saved, so there is nothing to go back to the lists for and nothing to
  // save again. The box asks whether to finish it now instead.
  std::optional<ChangeFailure> unfinished;
  // Data files another program changed since the start, which the save
  // replaces only once asked: the question's words while it is up, and
  // whether Y has answered it.
  std::optional<ChangeFailure> changedOutside;
  bool replaceChanged = false;
  bool leaving = false; // the run ends as the box closes
  bool saved = false;   // and its save changed the directory
};

void openQuitBox(Context &ctx) {
  QuitBox &box = ctx.panelState.emplace<QuitBox>();
  // What was typed counts whatever the answer.
  commitFieldUnderCursor(ctx);
  saveRegion(ctx, kBoxLeft, kBoxRight, kBoxTop, box.bottom);
  // With a statement loaded, a word when the register and the bank disagree;
  // Y still saves.
  box.notice = quitDifferenceNotice(ctx, withoutInsertedEntries(ctx.reg, ctx.inserted), kRoom);
}

void drawQuit(Context &ctx) {
  QuitBox &box = panelState<QuitBox>(ctx);
  if (box.unfinished) {
    drawQuitBox(ctx, box.bottom, kFinishQuestion,
                "Left to finish: " + box.unfinished->words +
                    ". N leaves it for the next start here.");
  } else if (box.changedOutside) {
    // Y loses nothing of the other program's: its copy goes to the kept set.
    const bool one = box.changedOutside->changedOutside.size() == 1;
    drawQuitBox(ctx, box.bottom, one ? kReplaceOneQuestion : kReplaceManyQuestion,
                box.changedOutside->words + (one ? ". Its copy" : ". Their copies") +
                    " will be kept for pelkora --undo.",
                box.notice);
  } else {
    drawQuitBox(ctx, box.bottom, kQuestion, box.message, box.notice);
  }
}

// Y: the lists saved. An entry opened by Ins and never given an amount is
// left blank by the quit too: it goes before the balances and the files see
// it. The lists on screen stay as they are until the save has worked, so
// after a failed one they still match the register.
PanelAnswer saveOnYes(Context &ctx, QuitBox &box) {
  const RegisterData saved = prepareMonthSave(ctx.reg, ctx.inserted);
  const auto note = statementNote(ctx, saved);
  SaveTerms terms{&ctx.filesAtStart, box.replaceChanged};
  const std::tm when = ctx.clock();
  std::vector<FileBytes> companions = sessionAtQuit(ctx);
  for (FileBytes &file : reconciledLinesAtQuit(ctx, saved, when))
    companions.push_back(std::move(file));
  auto failure = saveAtQuit(saved, ctx.dataDir, when, *ctx.files, &ctx.damaged, companions,
                            note ? &*note : nullptr, &terms);
  noteDamagedCopies(ctx);
  box.leaving = !failure;
  box.saved = terms.wrote;
  box.changedOutside.reset();
  if (!failure)
    return PanelAnswer::Closes;
  if (failure->committed) {
    // The save has gone through and taken the session files with it: from
    // here on nothing is unsaved, and nothing the box waits through (a
    // pause, Ctrl+Z, a hang-up) may write a session file again.
    endRunSession(ctx, true);
    box.unfinished = std::move(*failure);
  } else if (!failure->changedOutside.empty()) {
    box.changedOutside = std::move(*failure);
  } else {
    // Nothing was changed: the program keeps running with everything in
    // memory; the box says why, Y tries again and N goes back.
    box.message = "Cannot save: " + failure->words;
  }
  warningBeep(ctx);
  return PanelAnswer::StaysOpen;
}

// The finish question: Y tries to finish the save now; N leaves it to the
// next start here, which finishes it before anything is read.
PanelAnswer finishOnAnswer(Context &ctx, QuitBox &box, YesNo answer) {
  if (answer == YesNo::No) {
    ctx.notesAtExit.push_back("the month is saved, but finishing the save failed (" +
                              box.unfinished->words +
                              "); the next start in this directory finishes it");
    box.leaving = true;
    return PanelAnswer::Closes;
  }
  auto again = finishChange(ctx.dataDir, *ctx.files);
  if (!again) {
    box.leaving = true;
    return PanelAnswer::Closes;
  }
  box.unfinished = std::move(*again);
  warningBeep(ctx);
  return PanelAnswer::StaysOpen;
}

PanelAnswer quitKey(Context &ctx, Key key) {
  QuitBox &box = panelState<QuitBox>(ctx);
  const YesNo answer = yesNoAnswer(ctx, key);
  if (answer == YesNo::Neither)
    return PanelAnswer::StaysOpen;
  if (box.unfinished)
    return finishOnAnswer(ctx, box, answer);
  if (answer == YesNo::No)
    return PanelAnswer::Closes;
  // Y to the question whether to replace what another program changed
  // holds for the tries that follow too.
  box.replaceChanged |= box.changedOutside.has_value();
  return saveOnYes(ctx, box);
}

// N puts back what was under the box and the highlight; after a save the
// run ends.
void closeQuitBox(Context &ctx, Key) {
  const QuitBox &box = panelState<QuitBox>(ctx);
  if (box.leaving)
    return leave(ctx, box.saved);
  restoreRegion(ctx, kBoxLeft, kBoxRight, kBoxTop, box.bottom);
  highlightField(ctx, ctx.reg.cursorRow, ctx.reg.cursorColumn);
}

} // namespace

const Panel kQuitPanel = {openQuitBox, drawQuit, quitKey, closeQuitBox};

void confirmQuit(Context &ctx) {
  if (functionKeyPanelOpen(ctx))
    return dispatchFunctionKey(ctx, scan::F1, KeySource::EscOnPanel);
  openPanel(ctx, kQuitPanel);
  // The commit is kept while the box waits for its answer; where it could
  // not be, the box says so too.
  const bool wasProtected = !ctx.session.failure;
  keepSession(ctx);
  if (wasProtected && ctx.session.failure)
    kQuitPanel.draw(ctx);
}

} // namespace pelkora
