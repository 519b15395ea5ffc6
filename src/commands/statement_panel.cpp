#include "commands/statement_panel.h"

#include "commands/dispatcher.h"
#include "commands/statement_panel_items.h"
#include "commands/statement_panel_take.h"
#include "core/fields.h"
#include "core/panel.h"
#include "core/reconciled_before.h"
#include "core/screen_layout.h"
#include "editing/sides.h"
#include "lists/numbering.h"
#include "mainscreen/main_screen.h"
#include "register/amount.h"
#include "screen/cp437.h"
#include "screen/keys.h"
#include "statement/matcher.h"
#include "statement/statement.h"
#include "text/utf8.h"
#include "text/wrap.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pelkora {

namespace {

// The title and the file's name, as the summary places its own; the page
// shown at the end of the title's row.
constexpr int kTitleRow = 5, kTitleColumn = 37;
constexpr int kFileRow = 6;
// The list, a page at a time, and the line of keys under it. Every page
// holds as many rows, and every row of the list is on one page alone: the
// last page is not drawn back over the one before.
constexpr int kListTop = 7;
constexpr std::size_t kListRows = 15;
constexpr int kKeysRow = 22;

// The panel's state while it is open.
struct StatementView {
  // Rows of its own: a summary or Other panel may lie under it.
  SavedRows saved;
  std::vector<Item> items;
  std::vector<std::size_t> pageStarts; // the first item of each page
  std::size_t page = 0;
  // The line the highlight is on, always one offered; it stays where it was
  // when a page without such a line is turned to.
  std::optional<std::size_t> selected;
  bool added = false; // lines were added to the register under it
  // The key (Y or C) pressed once on the older line highlighted, which the
  // same key again takes; any other key lets it be.
  char armed = 0;
};

// The pages, as many rows each: a page ends early rather than part rows
// that go together, unless they are more than a page.
std::vector<std::size_t> pageStarts(const std::vector<Item> &items) {
  std::vector<std::size_t> starts = {0};
  std::size_t together = 0; // the first of the rows the one at i goes with
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i == 0 || !items[i - 1].keepWithNext)
      together = i;
    if (i - starts.back() == kListRows)
      starts.push_back(together > starts.back() ? together : i);
  }
  return starts;
}

void setItems(StatementView &v, std::vector<Item> items) {
  v.items = std::move(items);
  v.pageStarts = pageStarts(v.items);
}

std::size_t pageOf(const StatementView &v, std::size_t at) {
  const auto after = std::upper_bound(v.pageStarts.begin(), v.pageStarts.end(), at);
  return static_cast<std::size_t>(after - v.pageStarts.begin()) - 1;
}

std::size_t pageEnd(const StatementView &v, std::size_t page) {
  return page + 1 < v.pageStarts.size() ? v.pageStarts[page + 1] : v.items.size();
}

bool isShown(const StatementView &v, std::size_t at) {
  return pageOf(v, at) == v.page;
}

bool isOffered(const Item &item) {
  return item.kind == Item::Missing || item.kind == Item::Older;
}

bool isOffered(const std::vector<Item> &items, std::size_t at) {
  return at < items.size() && isOffered(items[at]);
}

// The first line offered from `from` on in steps of `step`.
std::optional<std::size_t> offeredFrom(const std::vector<Item> &items, long from, int step) {
  for (long at = from; at >= 0 && at < static_cast<long>(items.size()); at += step)
    if (isOffered(items, static_cast<std::size_t>(at)))
      return static_cast<std::size_t>(at);
  return std::nullopt;
}

void drawPanel(Context &ctx, const LoadedStatement &st, const StatementView &v) {
  const Rect &box = kStatementPanel;
  clearRect(ctx, box.left, box.right, box.top, box.bottom);
  drawBox(ctx, box.left, box.right, box.top, box.bottom);
  printAt(ctx, kTitleRow, kTitleColumn, "S T A T E M E N T");
  const std::size_t pages = v.pageStarts.size();
  if (pages > 1) {
    const std::string page = "Page " + std::to_string(v.page + 1) + "/" + std::to_string(pages);
    printAt(ctx, kTitleRow, kNumberEnd - static_cast<int>(page.size()) + 1, page);
  }
  // A file name is any bytes: Latin-1 or control characters in it are made
  // UTF-8 and blanks first, as the file's own texts are.
  const std::string name = cleanText(std::filesystem::path(st.file).filename().string());
  printAt(ctx, kFileRow, kTextColumn,
          fittedWithMark("Ticked from " + screenText(name),
                         static_cast<std::size_t>(kInnerLeft + kInnerWidth - kTextColumn)));
  const std::size_t first = v.pageStarts[v.page];
  for (std::size_t at = first; at < pageEnd(v, v.page); ++at) {
    const std::string text = itemRow(st, v.items[at]);
    const int row = kListTop + static_cast<int>(at - first);
    if (at == v.selected) {
      ctx.console.setColours(ctx.reg.colours.foreground + 16, ctx.reg.colours.cursor);
      // The bar spans the whole inside of the frame, the blank beside it
      // included, so the line it marks reads as one up to the frame.
      ctx.console.placeCursor(row, kInnerLeft);
      ctx.console.printText(text, false);
      setTextColours(ctx);
    } else {
      printAt(ctx, row, kInnerLeft, text);
    }
  }
  printAt(ctx, kKeysRow, kTextColumn,
          v.armed == 'Y'   ? "Y again takes this older line"
          : v.armed == 'C' ? "C again adds this older line as a charge"
                           : "Y adds  C as charge  PgUp PgDn  Esc closes");
}

// The main screen again after entries were added under the panel.
void redrawMainScreen(Context &ctx) {
  drawMainFrame(ctx);
  drawCheckColumns(ctx);
  drawAtmList(ctx);
  drawDepositList(ctx);
  showProposedNumber(ctx);
  highlightField(ctx, ctx.reg.cursorRow, ctx.reg.cursorColumn);
}

void openStatement(Context &ctx) {
  StatementView &v = ctx.panelState.emplace<StatementView>();
  const Rect &box = kStatementPanel;
  saveRegion(ctx.console, v.saved, box.left, box.right, box.top, box.bottom);
  setItems(v, listItems(ctx));
  v.selected = offeredFrom(v.items, 0, 1);
  v.page = v.selected ? pageOf(v, *v.selected) : 0;
}

void drawStatement(Context &ctx) {
  drawPanel(ctx, *ctx.statement, panelState<StatementView>(ctx));
}

// Y and C: the highlighted line into the register. The highlight stays
// where it was, on the line that moved up into its place, or the last one
// left.
void addSelectedLine(Context &ctx, StatementView &v, bool (*add)(Context &, std::size_t)) {
  if (!v.selected || !isShown(v, *v.selected) || !add(ctx, v.items[*v.selected].line))
    return warningBeep(ctx);
  v.added = true;
  const auto before =
      std::count_if(v.items.begin(), v.items.begin() + static_cast<long>(*v.selected),
                    [](const Item &item) { return isOffered(item); });
  setItems(v, listItems(ctx));
  std::vector<std::size_t> offered;
  for (std::size_t i = 0; i < v.items.size(); ++i)
    if (isOffered(v.items, i))
      offered.push_back(i);
  if (offered.empty()) {
    v.selected.reset();
    v.page = std::min(v.page, v.pageStarts.size() - 1);
    return;
  }
  v.selected = offered[std::min(static_cast<std::size_t>(before), offered.size() - 1)];
  v.page = pageOf(v, *v.selected);
}

// Up, Down and N: the highlight to the next line Y acts on that way, the
// page turned to show it; from a page where it is not shown, to the first
// such line that way from that page.
void moveSelection(Context &ctx, StatementView &v, bool down) {
  const int step = down ? 1 : -1;
  const long from = v.selected && isShown(v, *v.selected)
                        ? static_cast<long>(*v.selected) + step
                        : static_cast<long>(down ? v.pageStarts[v.page] : pageEnd(v, v.page) - 1);
  const auto next = offeredFrom(v.items, from, step);
  if (!next)
    return warningBeep(ctx);
  v.selected = next;
  v.page = pageOf(v, *next);
}

// PgUp and PgDn: the list a page on; the highlight goes along to a line of
// the page now shown where it has one.
void turnListPage(Context &ctx, StatementView &v, bool forward) {
  if (forward ? v.page + 1 >= v.pageStarts.size() : v.page == 0)
    return warningBeep(ctx);
  v.page = forward ? v.page + 1 : v.page - 1;
  if (v.selected && isShown(v, *v.selected))
    return;
  const auto onPage = forward ? offeredFrom(v.items, static_cast<long>(v.pageStarts[v.page]), 1)
                              : offeredFrom(v.items, static_cast<long>(pageEnd(v, v.page)) - 1, -1);
  if (onPage && isShown(v, *onPage))
    v.selected = onPage;
}

// Whether the key is the first of the two that take the older line
// highlighted.
bool armsOlderLine(const StatementView &v, char key, char armed) {
  return v.selected && isShown(v, *v.selected) && v.items[*v.selected].kind == Item::Older &&
         armed != key;
}

PanelAnswer statementKey(Context &ctx, Key key) {
  StatementView &v = panelState<StatementView>(ctx);
  const std::uint8_t c = key.extended ? 0 : upperCase(key.code);
  const char armed = std::exchange(v.armed, 0);
  if (key == Key::character(kEsc))
    return PanelAnswer::Closes;
  const bool older = v.selected && v.items[*v.selected].kind == Item::Older;
  if ((c == 'Y' || c == 'C') && armsOlderLine(v, static_cast<char>(c), armed))
    v.armed = static_cast<char>(c);
  else if (c == 'Y')
    addSelectedLine(ctx, v, older ? takeOlderLine : addLine);
  else if (c == 'C')
    addSelectedLine(ctx, v, addAsCharge);
  else if (c == 'N' || key == Key::scan(scan::Down) || key == Key::scan(scan::Up))
    moveSelection(ctx, v, key != Key::scan(scan::Up));
  else if (key == Key::scan(scan::PgDn) || key == Key::scan(scan::PgUp))
    turnListPage(ctx, v, key == Key::scan(scan::PgDn));
  else
    warningBeep(ctx);
  return PanelAnswer::StaysOpen;
}

void closeStatement(Context &ctx, Key) {
  const StatementView &v = panelState<StatementView>(ctx);
  if (v.added)
    return redrawMainScreen(ctx);
  const Rect &box = kStatementPanel;
  restoreRegion(ctx.console, v.saved, box.left, box.right, box.top, box.bottom);
  // Restored characters show in the text colours; the field under the cursor
  // gets its highlight back.
  highlightField(ctx, ctx.reg.cursorRow, ctx.reg.cursorColumn);
}

} // namespace

std::string screenText(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const Utf8Char c = decodeUtf8(utf8.substr(i));
    i += c.length;
    const auto code = c.kind == Utf8Char::Kind::Character ? cp437FromUnicode(c.ch) : std::nullopt;
    out.push_back(code ? static_cast<char>(*code) : '?');
  }
  return out;
}

const Panel kBankStatementPanel = {openStatement, drawStatement, statementKey, closeStatement};

namespace {

// The file matched again with the lists as they stand, ticking nothing. A
// line put into the miscellaneous charge is in no list to be matched with:
// it stays as added. One of `added` (lines the user added with Y) that
// finds its entry again stays added by the user, not ticked by the file.
void matchAsListsStand(LoadedStatement &st, const RegisterData &reg,
                       const std::vector<std::size_t> &added) {
  st.result = matchStatement(st.statement, reg, st.standing);
  for (const std::size_t line : st.chargesAdded)
    if (st.result.lines[line].outcome == Outcome::Unmatched ||
        st.result.lines[line].outcome == Outcome::Older)
      st.result.lines[line] = {Outcome::ChargeAdded};
  for (const std::size_t line : added)
    if (LineResult &now = st.result.lines[line]; now.outcome == Outcome::Ticked)
      now = {Outcome::Added, now.list, now.slot, 0};
}

// Whether `lines` are all places of the statement's lines.
bool allLinesOf(const LoadedStatement &st, const std::vector<std::uint32_t> &lines) {
  return std::all_of(lines.begin(), lines.end(),
                     [&](std::uint32_t line) { return line < st.statement.lines.size(); });
}

// For each line of this file, the place of the line of the work's file it
// is, found by what tells a line in another file (the bank's id, or its
// date, amount, check number and description), where it is one of the
// lines decided about.
std::vector<std::optional<std::uint32_t>> workPlacesIn(const LoadedStatement &st,
                                                       const SessionStatement &work) {
  ReconciledLines decided;
  for (const SessionLine &line : work.lines)
    decided.lines.push_back(line.line);
  std::vector<RememberedLine> keys;
  for (const StatementLine &line : st.statement.lines)
    keys.push_back(keyOf(line));
  std::vector<std::optional<std::uint32_t>> places;
  for (const std::optional<std::size_t> &at : rememberedAmong(keys, decided))
    places.push_back(at ? std::optional(work.lines[*at].place) : std::nullopt);
  return places;
}

bool holds(const std::vector<std::uint32_t> &lines, std::uint32_t line) {
  return std::binary_search(lines.begin(), lines.end(), line);
}

// A line as the note names it: "WIRE FEE -15.00 of 2027-01-20".
std::string namedLine(const RememberedLine &line) {
  std::string named = cleanText(line.description);
  named += (named.empty() ? "" : " ") + plainAmount(line.cents);
  if (!line.date.empty())
    named += " of " + line.date;
  return named;
}

// The work's decisions about the lines of its file, changed since or
// another download, found in this one by what tells each line: `added`
// and the lines added as a charge as for the same file. What the note
// says after its first words: the lines added as a charge not found,
// whose amounts F7 already holds, those added to the lists not found,
// whose entries stand ticked, and whether a line decided about could not
// be looked for.
std::string findWorkLines(LoadedStatement &st, const SessionStatement &work,
                          std::vector<std::size_t> &added) {
  const std::vector<std::optional<std::uint32_t>> places = workPlacesIn(st, work);
  for (std::size_t line = 0; line < places.size(); ++line) {
    if (!places[line])
      continue;
    if (holds(work.added, *places[line]))
      added.push_back(line);
    if (holds(work.charged, *places[line]))
      st.chargesAdded.push_back(line);
  }
  // Each kind of line not found, named where the register holds its amount.
  std::vector<std::string> missingCharges, missingAdded;
  for (const SessionLine &line : work.lines) {
    if (std::find(places.begin(), places.end(), line.place) != places.end())
      continue;
    if (holds(work.charged, line.place))
      missingCharges.push_back(namedLine(line.line));
    else if (holds(work.added, line.place))
      missingAdded.push_back(namedLine(line.line));
  }
  const auto known = [&](std::uint32_t place) {
    return std::any_of(work.lines.begin(), work.lines.end(),
                       [&](const SessionLine &line) { return line.place == place; });
  };
  const bool unknown = !std::all_of(work.added.begin(), work.added.end(), known) ||
                       !std::all_of(work.charged.begin(), work.charged.end(), known);
  std::string said;
  if (!missingCharges.empty())
    said += "; not in it, and already in F7's miscellaneous charge: " + inWords(missingCharges);
  if (!missingAdded.empty())
    said += "; not in it, and added to the lists then, ticked: " + inWords(missingAdded);
  return said + (unknown ? "; a line added then may be offered again." : ".");
}

// At a start that carries on with work begun with a statement: the ticks
// of the work are the user's, and none is made afresh, so that a tick the
// user took away stays away. With the same file, what the user decided
// about its lines is as it was in that run; with another file, or this one
// changed, the lines decided about are found in it by what tells each,
// and the panel says so first, naming a line added as a charge that is
// not in it.
void carryOnStatementWork(LoadedStatement &st, const RegisterData &reg,
                          const SessionStatement &work) {
  std::vector<std::size_t> added;
  if (work.checksum == st.checksum && allLinesOf(st, work.added) && allLinesOf(st, work.charged)) {
    st.chargesAdded.assign(work.charged.begin(), work.charged.end());
    added.assign(work.added.begin(), work.added.end());
  } else {
    st.workNote =
        (work.file == st.file ? std::string("The work carried on with was begun with this file "
                                            "before it changed")
                              : "The work carried on with was begun with another statement, " +
                                    cleanText(work.file)) +
        ": its ticks stand, none made afresh" + findWorkLines(st, work, added);
  }
  matchAsListsStand(st, reg, added);
  // A service charge the work brought beside the file's charges is the
  // user's, kept as applyTicks keeps one.
  if (st.result.charges > 0 && amountValue(reg.serviceCharge) != 0)
    st.keptServiceCharge = amountValue(reg.serviceCharge);
}

} // namespace

void tickFromStatement(Context &ctx) {
  if (!ctx.statement)
    return;
  LoadedStatement &st = *ctx.statement;
  if (!ctx.workStatement.file.empty())
    return carryOnStatementWork(st, ctx.reg, ctx.workStatement);
  st.result = matchStatement(st.statement, ctx.reg, st.standing);
  if (applyTicks(ctx.reg, st.result))
    st.keptServiceCharge = amountValue(ctx.reg.serviceCharge);
}

void showStatementPanel(Context &ctx) {
  if (ctx.statement)
    openPanel(ctx, kBankStatementPanel);
}

void reopenStatementPanel(Context &ctx) {
  if (!ctx.statement)
    return;
  if (functionKeyPanelOpen(ctx))
    dispatchFunctionKey(ctx, scan::F1, KeySource::EscOnPanel);
  removeBlankEntry(ctx);
  commitField(ctx, ctx.reg.cursorRow, ctx.reg.cursorColumn);
  clearEntryBuffer(ctx);
  // The lists have changed since the panel was shown (an entry deleted, an
  // amount typed over, a tick taken away): the file is matched again with
  // them as they stand, so that a line whose entry is gone is offered
  // again, and one whose tick was taken away shows as such.
  LoadedStatement &st = *ctx.statement;
  std::vector<std::size_t> added;
  for (std::size_t line = 0; line < st.result.lines.size(); ++line)
    if (st.result.lines[line].outcome == Outcome::Added)
      added.push_back(line);
  matchAsListsStand(st, ctx.reg, added);
  showStatementPanel(ctx);
}

} // namespace pelkora
