#include "shell/recovery.h"

#include "commands/statement_panel.h"
#include "commands/statement_panel_items.h"
#include "core/field_map.h"
#include "core/fields.h"
#include "core/panel.h"
#include "core/screen_layout.h"
#include "lists/numbering.h"
#include "lists/paging.h"
#include "mainscreen/main_screen.h"
#include "register/check_number.h"
#include "screen/keys.h"
#include "session/session_file.h"
#include "shell/session_hooks.h"
#include "statement/statement.h"
#include "text/wrap.h"

#include <algorithm>
#include <string>
#include <vector>

namespace pelkora {

namespace {

constexpr std::size_t kRoom = kRecoveryTextRoom;
// The rows of text inside the box, and the least room a statement's name
// is given in it.
constexpr std::size_t kRecoveryRows =
    static_cast<std::size_t>(kRecoveryBox.bottom - kRecoveryTextRow);
constexpr std::size_t kShownNameRoom = 20;

// The statement's name as the offer gives it: whole where it is short;
// otherwise its folders cut from the start, so that the file's own name
// stands whole (cut by its end itself only where it alone passes a row).
std::string shownStatementName(const std::string &file) {
  const std::string name = screenText(cleanText(file));
  const std::size_t slash = name.rfind('/');
  const std::size_t own = slash == std::string::npos ? name.size() : name.size() - slash;
  // A row less the semicolon that follows it.
  return endFittedWithMark(name, std::clamp(own + 3, kShownNameRoom, kRoom - 1));
}

// The box while it is open: what it shows, and what the start does once it
// is answered.
struct RecoveryBox {
  FoundSession found;
  std::vector<std::string> lines;
  bool asking = false;    // the question; otherwise a notice any key passes
  bool keep = true;       // this run keeps a session file once the box is gone
  bool carriedOn = false; // Y took the session found into the register
};

// `message` whole, on as many lines as it takes (the box holds four of
// them above its last two), until a key.
void tell(RecoveryBox &box, const std::string &message) {
  box.lines = wrapWords(message, kRoom, LongWords::Whole);
  box.lines.resize(std::min<std::size_t>(box.lines.size(), 4));
  box.lines.emplace_back();
  box.lines.push_back("Press a key to start from the saved files.");
  box.asking = false;
}

// A session file that is still there and could not be set aside or read:
// this run must not keep one beside it, and none will be kept until it is
// gone, which the message says.
void refuse(Context &ctx, RecoveryBox &box, const std::string &message, const std::string &why) {
  tell(box,
       message + ". Until it is moved out of the way, the work is not protected from a crash.");
  ctx.session.failure = why;
  box.keep = false;
}

// A damaged session file set aside, or left alone when it cannot be.
void setDamagedAside(Context &ctx, RecoveryBox &box) {
  if (const auto error = setDamagedSessionAside(ctx.dataDir, box.found, *ctx.files))
    return refuse(ctx, box, "Session file unreadable and left alone: " + describe(*error),
                  describe(*error));
  tell(box, std::string("Session file unreadable; set aside as ") + kSessionDamagedFile);
}

// The question, naming the work `offered` holds beyond `files`.
void ask(Context &ctx, RecoveryBox &box, const SessionRegister &offered,
         const SessionRegister &files) {
  box.lines = {"Unsaved work from " + box.found.session.stamp.written + ":"};
  for (std::string &line :
       wrapWords(workInWords(offered, files, " not saved.", ctx.statement.has_value()), kRoom,
                 LongWords::Whole))
    box.lines.push_back(std::move(line));
  // The blank before the question gives way to the words where the box has
  // no row for it.
  if (box.lines.size() + 2 <= kRecoveryRows)
    box.lines.emplace_back();
  box.lines.push_back("Carry on with it (Y) or start from the saved files (N)?");
  box.asking = true;
}

// What to do with the session found, as far as it needs no answer; false
// when there is nothing to show.
bool settleSession(Context &ctx, RecoveryBox &box) {
  switch (box.found.kind) {
  case FoundSession::Kind::None:
    // Empty files a finished save or undo left are of no use to anyone.
    removeEmptySessionFiles(ctx.dataDir, *ctx.files);
    return false;
  case FoundSession::Kind::Unreadable:
    refuse(ctx, box, "Session file left alone: " + box.found.why, box.found.why);
    return true;
  case FoundSession::Kind::Damaged:
    setDamagedAside(ctx, box);
    return true;
  case FoundSession::Kind::Valid:
    break;
  }
  // The session and the files as the main screen would show them and a
  // save would write them: what would make neither differ is no work.
  const SessionRegister offered = offeredFrom(box.found.session.part, ctx.reg);
  const SessionRegister files = startedFrom(ctx.reg);
  if (sameWork(offered, files)) {
    removeSessionFiles(ctx.dataDir, *ctx.files);
    return false;
  }
  // The earlier run may have ended before its flush: what the question is
  // about must not wait for the answer in the system's memory.
  syncSessionFiles(ctx.dataDir, *ctx.files);
  ask(ctx, box, offered, files);
  return true;
}

// The main screen, where the work carried on with stood, and this run's
// session begun where it may keep one.
void goOn(Context &ctx, const RecoveryBox &box) {
  drawMainScreen(ctx);
  if (box.carriedOn && box.found.session.cursor)
    resumeWhereWorkStood(ctx, *box.found.session.cursor);
  if (!box.keep)
    return;
  if (box.carriedOn)
    carryOnRunSession(ctx, box.found.names);
  else
    beginRunSession(ctx, box.found.names);
}

// The box stands on a screen of its own.
void openRecoveryBox(Context &ctx) {
  setTextColours(ctx);
  ctx.console.clearScreen();
}

// The box grows upwards where the work offered takes more rows than it
// has: it stands on a screen of its own, and no word of what Y would bring
// in may be lost under its frame.
Rect recoveryBoxFor(const RecoveryBox &box) {
  Rect rect = kRecoveryBox;
  const int rows = static_cast<int>(box.lines.size());
  rect.top = std::max(0, std::min(rect.top, rect.bottom - (kRecoveryTextRow - rect.top) - rows));
  return rect;
}

void drawRecoveryBox(Context &ctx) {
  const RecoveryBox &box = panelState<RecoveryBox>(ctx);
  const Rect rect = recoveryBoxFor(box);
  frameRect(ctx, rect);
  int row = rect.top + (kRecoveryTextRow - kRecoveryBox.top);
  for (const std::string &line : box.lines) {
    if (!line.empty())
      printAt(ctx, row, kRecoveryTextColumn, line.substr(0, kRoom));
    ++row;
  }
}

// Y puts the session into the register; N sets it aside, or says why it
// could not.
PanelAnswer recoveryKey(Context &ctx, Key key) {
  RecoveryBox &box = panelState<RecoveryBox>(ctx);
  if (!box.asking)
    return PanelAnswer::Closes;
  const YesNo answer = yesNoAnswer(ctx, key);
  if (answer == YesNo::Neither)
    return PanelAnswer::StaysOpen;
  if (answer == YesNo::Yes) {
    ctx.reg = registerFromSession(box.found.session.part, ctx.reg);
    ctx.workStatement = box.found.session.part.statement;
    box.carriedOn = true;
    return PanelAnswer::Closes;
  }
  const auto error =
      setSessionAside(ctx.dataDir, box.found.bytes, kSessionSetAsideFile, *ctx.files);
  if (!error)
    return PanelAnswer::Closes;
  refuse(ctx, box, "Session file left alone: " + describe(*error), describe(*error));
  return PanelAnswer::StaysOpen;
}

void closeRecoveryBox(Context &ctx, Key) {
  goOn(ctx, panelState<RecoveryBox>(ctx));
}

const Panel kRecoveryPanel = {openRecoveryBox, drawRecoveryBox, recoveryKey, closeRecoveryBox};

// Whether the lists show the field `at` names on its page: a field of a
// list on a page the list reaches, no further down than its first empty
// slot.
bool standsInLists(const RegisterData &reg, const SessionCursor &at) {
  const std::optional<ListId> list = listOfColumn(at.column);
  if (!list || !isPageStart(at.page) || at.page > lastPageStart(reg) || at.row < kFirstListRow ||
      at.row > kLastListRow)
    return false;
  const int slot = slotOfField(*list == ListId::Checks ? at.page : 0, at.row, at.column);
  return slot <= listCount(reg, *list) && slot < listCapacity(*list);
}

} // namespace

void resumeWhereWorkStood(Context &ctx, const SessionCursor &at) {
  RegisterData &reg = ctx.reg;
  if (!standsInLists(reg, at))
    return;
  showFieldPlain(ctx, reg.cursorRow, reg.cursorColumn);
  if (at.page != reg.checkPageStart) {
    reg.checkPageStart = at.page;
    clearCheckColumns(ctx);
    drawCheckColumns(ctx);
    showProposedNumber(ctx);
  }
  reg.cursorRow = at.row;
  reg.cursorColumn = at.column;
  highlightField(ctx, at.row, at.column);
}

SessionRegister startedFrom(RegisterData reg) {
  placeSavedNextNumber(reg);
  return sessionPart(reg);
}

SessionRegister offeredFrom(const SessionRegister &part, const RegisterData &files) {
  SessionRegister offered = startedFrom(registerFromSession(part, files));
  offered.statement = part.statement;
  return offered;
}

std::string workInWords(const SessionRegister &offered, const SessionRegister &files,
                        std::string_view ending, bool statementGiven) {
  std::string words = unsavedWork(offered, files) + std::string(ending);
  const SessionStatement &work = offered.statement;
  if (work.file.empty() || statementGiven)
    return words;
  const std::string name = shownStatementName(work.file);
  return words + " Begun with the statement " + name + "; start with --statement " + name +
         " to carry it on.";
}

void recoverSession(Context &ctx) {
  RecoveryBox box;
  box.found = findSession(ctx.dataDir, *ctx.files);
  if (!settleSession(ctx, box))
    return goOn(ctx, box);
  ctx.panelState = std::move(box);
  openPanel(ctx, kRecoveryPanel);
}

} // namespace pelkora
