#include "commands/help.h"

#include "core/field_map.h"
#include "core/fields.h"
#include "editing/sides.h"
#include "lists/numbering.h"
#include "mainscreen/main_screen.h"
#include "screen/keys.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <system_error>

namespace pelkora {

// Generated at build time from the repository's help file.
extern const unsigned char kEmbeddedHelp[];
extern const std::size_t kEmbeddedHelpSize;

namespace {

constexpr int kLinesPerPage = 24;
constexpr int kPages = 5;
constexpr int kRowsShown = 23; // rows 3..25
constexpr int kLineColumn = 2;
constexpr std::size_t kLineWidth = 80 - kLineColumn + 1;
// 136 lines of a full screen width are well under this; more is not a help
// text, and a file without end (a device, a growing log) must not hang F10.
constexpr std::size_t kMaxHelpBytes = 256 * 1024;

constexpr std::string_view kFooter = "Press <PGUP> <PGDN> or <ESC> to exit help";

// The help file's bytes, or nothing when it cannot be read. Only a regular
// file is opened, so a FIFO or a terminal named like the help file cannot
// block the viewer.
std::optional<std::string> readHelpFile(const std::filesystem::path &path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec))
    return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return std::nullopt;
  std::string bytes(kMaxHelpBytes, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (in.bad())
    return std::nullopt;
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

void drawPage(Context &ctx, const HelpLines &lines, int top, int page) {
  Console &con = ctx.console;
  setTextColours(ctx);
  con.clearScreen();
  con.placeCursor(1, 2);
  con.printText("page " + std::to_string(page), true);
  con.placeCursor(1, 34);
  con.printText("< H E L P >", false);
  for (int p = 1; p <= kRowsShown; ++p)
    printAt(ctx, p + 2, kLineColumn, lines[top + p]);
  setBlinkColours(ctx);
  con.placeCursor(kRows, kColumns - static_cast<int>(kFooter.size()));
  con.printText(kFooter, false);
  setTextColours(ctx);
}

// The viewer's state while it is open: the lines, the page shown, and what
// the main screen needs when it comes back.
struct HelpView {
  HelpLines lines;
  int top = 0; // the lines before the page shown: 0, 24, 48, 72 or 96
  int page = 1;
  // The proposed next number, read back before the help covered it, to be
  // shown again in its field.
  std::optional<FieldPosition> numberField;
  std::string number;
  // The help was opened over the Other panel, which the key closed.
  bool fromOtherPanel = false;
};

void openHelp(Context &ctx) {
  HelpView &view = ctx.panelState.emplace<HelpView>();
  view.numberField = proposedNumberField(ctx.reg);
  if (view.numberField)
    view.number = readField(ctx, view.numberField->row, view.numberField->column);
  view.fromOtherPanel = ctx.reg.cursorColumn == col::Charge;
  ctx.console.clearScreen();
  std::optional<std::string> text = readHelpFile(ctx.dataDir / kHelpFileName);
  if (!text)
    text = ctx.builtInHelp.empty() ? builtInHelpText() : ctx.builtInHelp;
  view.lines = splitHelpText(*text);
}

void drawHelp(Context &ctx) {
  const HelpView &view = panelState<HelpView>(ctx);
  drawPage(ctx, view.lines, view.top, view.page);
}

// Five pages whatever the length of the text: from the last the next is the
// first, and from the first the one before is the last.
void turnPage(HelpView &view, bool forward) {
  constexpr int kLastTop = kLinesPerPage * (kPages - 1);
  if (forward && view.top >= kLastTop) {
    view.top -= kLastTop;
    view.page -= kPages - 1;
  } else if (forward) {
    view.top += kLinesPerPage;
    view.page += 1;
  } else if (view.top <= kLinesPerPage - 1) {
    view.top += kLastTop;
    view.page += kPages - 1;
  } else {
    view.top -= kLinesPerPage;
    view.page -= 1;
  }
}

PanelAnswer helpKey(Context &ctx, Key key) {
  if (key == Key::character(kEsc))
    return PanelAnswer::Closes;
  HelpView &view = panelState<HelpView>(ctx);
  if (key == Key::character(kEnter) || key == Key::scan(scan::PgDn))
    turnPage(view, true);
  else if (key == Key::scan(scan::PgUp))
    turnPage(view, false);
  return PanelAnswer::StaysOpen;
}

// The main screen again, the proposed number in its field and the cursor
// where it was.
void closeHelp(Context &ctx, Key) {
  const HelpView &view = panelState<HelpView>(ctx);
  drawMainFrame(ctx);
  drawCheckColumns(ctx);
  drawAtmList(ctx);
  drawDepositList(ctx);
  if (view.numberField)
    printField(ctx, view.numberField->row, view.numberField->column, view.number);
  // The Other panel, which F10 has closed, leaves no field to come back to
  // (its column would read the lists into a charge): the cursor goes to the
  // check list as after F1. From the colour panel or the summary the cursor
  // stays on no field until a function key.
  if (view.fromOtherPanel)
    toChecks(ctx);
  highlightField(ctx, ctx.reg.cursorRow, ctx.reg.cursorColumn);
}

} // namespace

const Panel kHelpPanel = {openHelp, drawHelp, helpKey, closeHelp};

std::string builtInHelpText() {
  return std::string(reinterpret_cast<const char *>(kEmbeddedHelp), kEmbeddedHelpSize);
}

HelpLines splitHelpText(std::string_view text) {
  HelpLines lines;
  int slot = 1;
  std::size_t i = 0;
  while (i < text.size() && slot < lines.size()) {
    const std::size_t end = std::min(text.find_first_of("\r\n", i), text.size());
    lines[slot++] = std::string(text.substr(i, std::min(end - i, kLineWidth)));
    i = end;
    if (i < text.size() && text[i] == '\r')
      ++i;
    if (i < text.size() && text[i] == '\n')
      ++i;
  }
  return lines;
}

} // namespace pelkora
