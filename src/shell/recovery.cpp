#include "shell/recovery.h"

#include "core/screen_layout.h"
#include "mainscreen/main_screen.h"
#include "register/check_number.h"
#include "screen/keys.h"
#include "session/session_file.h"
#include "shell/session_hooks.h"
#include "text/wrap.h"

#include <algorithm>
#include <string>
#include <vector>

namespace pelkora {

namespace {

constexpr std::size_t kRoom = kRecoveryTextRoom;

void showPanel(Context &ctx, const std::vector<std::string> &lines) {
  const Rect &box = kRecoveryBox;
  setTextColours(ctx);
  ctx.console.clearScreen();
  clearRect(ctx, box.left, box.right, box.top, box.bottom);
  drawBox(ctx, box.left, box.right, box.top, box.bottom);
  int row = kRecoveryTextRow;
  for (const std::string &line : lines) {
    if (!line.empty())
      printAt(ctx, row, kRecoveryTextColumn, line.substr(0, kRoom));
    ++row;
  }
}

// Y or N, upper-cased; any other key beeps.
char askYesNo(Context &ctx) {
  for (;;) {
    const Key key = waitForKey(ctx.console);
    const std::uint8_t c = key.extended ? 0 : upperCase(key.code);
    if (c == 'Y' || c == 'N')
      return static_cast<char>(c);
    warningBeep(ctx);
  }
}

// `message` whole, on as many lines as it takes (the box holds four of
// them above its last two).
void tellAndWait(Context &ctx, const std::string &message) {
  std::vector<std::string> lines = wrapWords(message, kRoom, LongWords::Whole);
  lines.resize(std::min<std::size_t>(lines.size(), 4));
  lines.emplace_back();
  lines.push_back("Press a key to start from the saved files.");
  showPanel(ctx, lines);
  waitForKey(ctx.console);
}

// What to do with the session found; false when this run must not keep one
// (a session file that is still there and could not be set aside).
bool settleSession(Context &ctx, const FoundSession &found, bool &carriedOn) {
  switch (found.kind) {
  case FoundSession::Kind::None:
    // Empty files a finished save or undo left are of no use to anyone.
    removeEmptySessionFiles(ctx.dataDir, *ctx.files);
    return true;
  case FoundSession::Kind::Unreadable:
    tellAndWait(ctx, "Session file left alone: " + found.why);
    ctx.session.failure = found.why;
    return false;
  case FoundSession::Kind::Damaged:
    if (const auto error =
            setSessionAside(ctx.dataDir, found.bytes, kSessionDamagedFile, *ctx.files)) {
      tellAndWait(ctx, "Session file unreadable and left alone: " + describe(*error));
      ctx.session.failure = describe(*error);
      return false;
    }
    tellAndWait(ctx, std::string("Session file unreadable; set aside as ") + kSessionDamagedFile);
    return true;
  case FoundSession::Kind::Valid:
    break;
  }
  const SessionRegister &part = found.session.part;
  const SessionRegister files = startedFrom(ctx.reg);
  if (sameWork(part, files)) {
    removeSessionFiles(ctx.dataDir, *ctx.files);
    return true;
  }
  std::vector<std::string> lines = {"Unsaved work from " + found.session.stamp.written + ":"};
  for (std::string &line :
       wrapWords(unsavedWork(part, files) + " not saved.", kRoom, LongWords::Whole))
    lines.push_back(std::move(line));
  lines.emplace_back();
  lines.push_back("Carry on with it (Y) or start from the saved files (N)?");
  showPanel(ctx, lines);
  if (askYesNo(ctx) == 'Y') {
    ctx.reg = registerFromSession(part);
    ctx.session.sequence = found.session.stamp.sequence;
    carriedOn = true;
    return true;
  }
  if (const auto error =
          setSessionAside(ctx.dataDir, found.bytes, kSessionSetAsideFile, *ctx.files)) {
    tellAndWait(ctx, "Session file left alone: " + describe(*error));
    ctx.session.failure = describe(*error);
    return false;
  }
  return true;
}

} // namespace

SessionRegister startedFrom(RegisterData reg) {
  placeSavedNextNumber(reg);
  return sessionPart(reg);
}

void recoverSession(Context &ctx) {
  ctx.session.sequence = 0;
  const FoundSession found = findSession(ctx.dataDir, *ctx.files);
  bool carriedOn = false;
  const bool keep = settleSession(ctx, found, carriedOn);
  drawMainScreen(ctx);
  if (!keep)
    return;
  beginRunSession(ctx, ctx.session.sequence);
  if (carriedOn && !found.flushed) {
    // Work a power cut may still take: flushed at the first pause, or on a
    // hang-up or termination, as a change would be, though none is typed.
    flushCarriedOnLater(ctx.session, found.bytes);
    keepSession(ctx);
  }
}

} // namespace pelkora
