#include "commands/statement_panel.h"

#include "commands/dispatcher.h"
#include "commands/summary.h"
#include "core/fields.h"
#include "core/panel.h"
#include "core/screen_layout.h"
#include "editing/sides.h"
#include "lists/numbering.h"
#include "mainscreen/main_screen.h"
#include "register/amount.h"
#include "register/check_number.h"
#include "screen/cp437.h"
#include "screen/keys.h"
#include "statement/statement.h"
#include "storage/history.h"
#include "text/utf8.h"

#include <algorithm>
#include <filesystem>

namespace pelkora {

namespace {

// Inside of the frame (columns 20 and 67 carry it): columns 21..66.
constexpr int kInnerLeft = kStatementPanel.left + 2;
constexpr int kInnerWidth = kStatementPanel.right - kInnerLeft;
// The title, the file's name and the headings of the list, as the summary
// places its own.
constexpr int kTitleRow = 5, kTitleColumn = 37;
constexpr int kFileRow = 6;
constexpr int kTextColumn = 24;
// The scrolling list of lines, the word that more of it lies on another
// page, and the line of keys under it.
constexpr int kListTop = 12;
constexpr int kListRows = 10;
constexpr int kPageWordRow = kListTop - 1, kPageWordColumn = 60;
constexpr int kKeysRow = 22;
// The columns of a statement line in the list.
constexpr int kDateColumn = 22;
constexpr int kDateWidth = 10;
constexpr int kDescriptionColumn = 33;
constexpr int kDescriptionWidth = 17;
constexpr int kAmountEnd = 60;
// A blank between the check number and the frame, as between the other
// figures: a number touching the frame reads as one with it.
constexpr int kNumberEnd = kStatementPanel.right - 2;
// The ticked counts as the summary shows its lines: a count ending in
// column 35, a label in 37, a dot leader, a value ending in 63.
constexpr int kCountEnd = 35, kCountLabelColumn = 37, kCountValueEnd = 63;
constexpr int kLeaderReach = 14; // the label and its leader together
// The summary's rows the statement fills with the bank's balance and the
// difference; its other rows stay as they are.
constexpr int kClosingRow = 19, kDifferenceRow = 22;

constexpr std::int64_t kLargestEntry = 9'999'999; // 99,999.99, the widest display form
constexpr int kLastCheckNumber = 9999;            // the four characters of the number

struct CountLine {
  int row;
  std::string_view label;
};
constexpr CountLine kCountLines[] = {
    {7, "checks"}, {8, "atm/withdrawals"}, {9, "deposits"}, {10, "charges"}};
constexpr std::string_view kLeader = ". . . . . . . ";

// A statement text (UTF-8, as cleanText makes it) in the code page the
// screen shows; characters it lacks become "?".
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

std::string fitted(std::string text, std::size_t width) {
  if (text.size() > width)
    text.resize(width);
  return text;
}

// The same, but a text cut says so with "..." at its end: a file name shown
// in part must not pass for the whole of it.
std::string fittedWithMark(std::string text, std::size_t width) {
  constexpr std::string_view kMark = "...";
  if (text.size() <= width)
    return text;
  if (width <= kMark.size())
    return fitted(std::move(text), width);
  text.resize(width - kMark.size());
  return text.append(kMark);
}

// Text placed into a row of the inside at a screen column.
void place(std::string &row, int column, std::string_view text) {
  const int at = column - kInnerLeft;
  if (at < 0 || at >= kInnerWidth)
    return;
  const std::size_t room = static_cast<std::size_t>(kInnerWidth - at);
  row.replace(static_cast<std::size_t>(at), std::min(room, text.size()), text.substr(0, room));
}

void placeRightAligned(std::string &row, int endColumn, std::string_view text) {
  place(row, std::max(kInnerLeft, endColumn - static_cast<int>(text.size()) + 1), text);
}

// One row of the list: a heading, a line whose amounts differ, or a line
// the register lacks (the only rows Y acts on).
struct Item {
  enum Kind { Heading, Mismatch, Missing } kind;
  std::size_t line = 0;
  std::string_view heading;
};

std::vector<Item> listItems(const LoadedStatement &st) {
  std::vector<Item> items;
  const auto section = [&](Outcome outcome, Item::Kind kind, std::string_view heading) {
    bool first = true;
    for (std::size_t i = 0; i < st.result.lines.size(); ++i) {
      if (st.result.lines[i].outcome != outcome)
        continue;
      if (first)
        items.push_back({Item::Heading, 0, heading});
      first = false;
      items.push_back({kind, i, {}});
    }
  };
  section(Outcome::Mismatch, Item::Mismatch, "Amounts that differ (nothing changed)");
  section(Outcome::Unmatched, Item::Missing, "Not in the register");
  if (items.empty())
    items.push_back({Item::Heading, 0, "Every line is in the register"});
  return items;
}

std::string itemRow(const LoadedStatement &st, const Item &item) {
  std::string row(kInnerWidth, ' ');
  if (item.kind == Item::Heading) {
    place(row, kTextColumn, item.heading);
    return row;
  }
  const StatementLine &line = st.statement.lines[item.line];
  place(row, kDateColumn, fitted(screenText(line.date), kDateWidth));
  // From the right: the check number whole, the amount, the description in
  // what is left. A number or an amount wider than its column takes room
  // from the one on its left, keeping a blank between them, so that no
  // digit of either is hidden.
  const std::string &number = line.checkNumber;
  placeRightAligned(row, kNumberEnd, number);
  const int numberStart = kNumberEnd - static_cast<int>(number.size()) + 1;
  const std::string amount = plainAmount(line.cents);
  const int amountEnd = std::min(kAmountEnd, numberStart - 2);
  placeRightAligned(row, amountEnd, amount);
  const int amountStart = amountEnd - static_cast<int>(amount.size()) + 1;
  const auto room = static_cast<std::size_t>(
      std::max(0, std::min(kDescriptionWidth, amountStart - 1 - kDescriptionColumn)));
  std::string description = screenText(line.description);
  if (item.kind == Item::Mismatch) {
    // The register's amount is not cut: from 10,000.00 on it is written
    // without its separators to fit, and beside an amount too wide for its
    // column the word goes first.
    description = "register " + plainAmount(st.result.lines[item.line].registerCents);
    if (description.size() > room)
      std::erase(description, ',');
    if (description.size() > room)
      description.erase(0, std::string_view("register ").size());
  }
  place(row, kDescriptionColumn, fitted(description, room));
  return row;
}

std::string countRow(const CountLine &line, int count, const std::string &value) {
  std::string row(kInnerWidth, ' ');
  std::string countText = std::to_string(count);
  placeRightAligned(row, kCountEnd, countText);
  place(row, kCountLabelColumn, line.label);
  const int leaderLength = std::max(0, kLeaderReach - static_cast<int>(line.label.size()));
  place(row, kCountLabelColumn + static_cast<int>(line.label.size()) + 2,
        leading(kLeader, leaderLength));
  if (!value.empty())
    placeRightAligned(row, kCountValueEnd, value);
  return row;
}

struct PanelView {
  std::size_t top = 0;      // first item shown
  std::size_t selected = 0; // item highlighted; meaningful only on a Missing item
};

void drawPanel(Context &ctx, const LoadedStatement &st, const std::vector<Item> &items,
               const PanelView &view) {
  const Rect &box = kStatementPanel;
  clearRect(ctx, box.left, box.right, box.top, box.bottom);
  drawBox(ctx, box.left, box.right, box.top, box.bottom);
  printAt(ctx, kTitleRow, kTitleColumn, "S T A T E M E N T");
  // A file name is any bytes: Latin-1 or control characters in it are made
  // UTF-8 and blanks first, as the file's own texts are.
  const std::string name = cleanText(std::filesystem::path(st.file).filename().string());
  printAt(ctx, kFileRow, kTextColumn,
          fittedWithMark("Ticked from " + screenText(name),
                         static_cast<std::size_t>(kInnerLeft + kInnerWidth - kTextColumn)));
  const std::array<int, 4> counts = {st.result.ticked[0], st.result.ticked[1], st.result.ticked[2],
                                     st.result.chargeLines};
  for (std::size_t i = 0; i < 4; ++i)
    printAt(ctx, kCountLines[i].row, kInnerLeft,
            countRow(kCountLines[i], counts[i],
                     i == 3 && st.result.chargeLines > 0 ? plainAmount(st.result.charges) : ""));
  for (int r = 0; r < kListRows; ++r) {
    const std::size_t at = view.top + static_cast<std::size_t>(r);
    if (at >= items.size())
      break;
    const std::string text = itemRow(st, items[at]);
    const int row = kListTop + r;
    if (at == view.selected && items[at].kind == Item::Missing) {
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
  if (items.size() > kListRows)
    printAt(ctx, kPageWordRow, kPageWordColumn,
            view.top + kListRows < items.size() ? "PgDn" : "PgUp");
  printAt(ctx, kKeysRow, kTextColumn, "Y adds the line   PgUp PgDn   Esc closes");
}

bool isMissing(const std::vector<Item> &items, std::size_t at) {
  return at < items.size() && items[at].kind == Item::Missing;
}

// The next Missing item from `from` in steps of `step`; `from` itself when
// there is none.
std::size_t nextMissing(const std::vector<Item> &items, std::size_t from, int step) {
  for (long at = static_cast<long>(from) + step; at >= 0 && at < static_cast<long>(items.size());
       at += step)
    if (isMissing(items, static_cast<std::size_t>(at)))
      return static_cast<std::size_t>(at);
  return from;
}

void keepSelectionShown(PanelView &view) {
  if (view.selected < view.top)
    view.top = view.selected;
  if (view.selected >= view.top + kListRows)
    view.top = view.selected - kListRows + 1;
}

std::string fourDigits(int value) {
  const std::string digits = std::to_string(value);
  return std::string(4 - std::min<std::size_t>(4, digits.size()), ' ') + digits;
}

// A ticked check as the next of the list. The proposed next number is the
// user's checkbook, not the bank's order: a check the bank lists out of turn
// (an old one, a number from another book) leaves it where it was. Only the
// check that has that very number uses it up, and the proposal goes on to
// the one after; a register proposing none goes on from the added check
// too. After 9999 the numbering starts again at 1, as for a typed check.
void appendCheck(RegisterData &reg, int number, std::int64_t cents) {
  const FixedText<4> proposed = nextNumberSlot(reg);
  const int proposedValue = checkNumberValue(proposed.view());
  CheckRecord &record = reg.checks[static_cast<std::size_t>(reg.checkCount)];
  record.mark.store(std::string(1, kCheckMark));
  record.number.store(fourDigits(number));
  record.amount.store(formatCents(cents));
  ++reg.checkCount;
  if (proposedValue == 0 || proposedValue == number)
    nextNumberSlot(reg).store(fourDigits(number >= kLastCheckNumber ? 1 : number + 1));
  else
    nextNumberSlot(reg) = proposed;
}

// A ticked ATM withdrawal or deposit as the next of its list.
void appendEntry(RegisterData &reg, ListId list, std::int64_t cents) {
  EntryRecord &record = entryList(reg, list)[static_cast<std::size_t>(listCount(reg, list))];
  record.mark.store(std::string(1, kCheckMark));
  record.amount.store(formatCents(cents));
  ++listCount(reg, list);
}

// Adds the line to the register as a ticked entry; false when the register
// cannot take it.
bool addLine(Context &ctx, std::size_t index) {
  RegisterData &reg = ctx.reg;
  LoadedStatement &st = *ctx.statement;
  const StatementLine &line = st.statement.lines[index];
  const std::int64_t cents = line.cents < 0 ? -line.cents : line.cents;
  if (cents == 0 || cents > kLargestEntry)
    return false;
  const bool check = line.cents < 0 && !line.checkNumber.empty();
  if (check && line.checkNumber.size() > 4)
    return false;
  const ListId list = check ? ListId::Checks : line.cents < 0 ? ListId::Atm : ListId::Deposits;
  const int slot = listCount(reg, list);
  if (slot >= listCapacity(list))
    return false;
  if (check)
    appendCheck(reg, std::stoi(line.checkNumber), cents);
  else
    appendEntry(reg, list, cents);
  ++markedCount(reg, list);
  st.result.lines[index] = {Outcome::Added, list, slot, 0};
  ++st.result.ticked[static_cast<std::size_t>(list)];
  return true;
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

// The panel's state while it is open.
struct StatementView {
  // Rows of its own: a summary or Other panel may lie under it.
  SavedRows saved;
  std::vector<Item> items;
  PanelView view;
  bool added = false; // lines were added to the lists under it
};

std::size_t lastPageTop(const std::vector<Item> &items) {
  return items.size() > kListRows ? items.size() - kListRows : 0;
}

void openStatement(Context &ctx) {
  StatementView &v = ctx.panelState.emplace<StatementView>();
  const Rect &box = kStatementPanel;
  saveRegion(ctx.console, v.saved, box.left, box.right, box.top, box.bottom);
  v.items = listItems(*ctx.statement);
  v.view.selected = isMissing(v.items, 0) ? 0 : nextMissing(v.items, 0, 1);
  keepSelectionShown(v.view);
}

void drawStatement(Context &ctx) {
  const StatementView &v = panelState<StatementView>(ctx);
  drawPanel(ctx, *ctx.statement, v.items, v.view);
}

// Y: the highlighted line into the register. The highlight stays where it
// was, on the line that moved up into its place, or the last one left.
void addSelectedLine(Context &ctx, StatementView &v) {
  PanelView &view = v.view;
  if (!isMissing(v.items, view.selected) || !addLine(ctx, v.items[view.selected].line))
    return warningBeep(ctx);
  v.added = true;
  const std::size_t position = view.selected;
  v.items = listItems(*ctx.statement);
  view.selected = std::min(position, v.items.size() - 1);
  if (!isMissing(v.items, view.selected))
    view.selected = nextMissing(v.items, view.selected, -1);
  if (!isMissing(v.items, view.selected))
    view.selected = nextMissing(v.items, 0, 1);
  view.top = std::min(view.top, lastPageTop(v.items));
  keepSelectionShown(view);
}

// Up, Down and N: the highlight to the next line Y acts on that way.
void moveSelection(Context &ctx, StatementView &v, bool down) {
  PanelView &view = v.view;
  const std::size_t next = isMissing(v.items, view.selected)
                               ? nextMissing(v.items, view.selected, down ? 1 : -1)
                               : view.selected;
  if (next == view.selected)
    return warningBeep(ctx);
  view.selected = next;
  keepSelectionShown(view);
}

// PgUp and PgDn: the list a page on; the highlight goes along to a line of
// the page now shown.
void turnListPage(Context &ctx, StatementView &v, bool forward) {
  PanelView &view = v.view;
  const std::size_t last = lastPageTop(v.items);
  const std::size_t top = forward ? std::min(last, view.top + kListRows)
                                  : view.top - std::min(view.top, std::size_t{kListRows});
  if (top == view.top)
    return warningBeep(ctx);
  view.top = top;
  if (!isMissing(v.items, view.selected) ||
      (view.selected >= top && view.selected < top + kListRows))
    return;
  std::size_t at = std::min(forward ? top : top + kListRows - 1, v.items.size() - 1);
  if (!isMissing(v.items, at))
    at = nextMissing(v.items, at, forward ? 1 : -1);
  if (!isMissing(v.items, at))
    at = nextMissing(v.items, at, forward ? -1 : 1);
  view.selected = at;
  keepSelectionShown(view);
  view.top = std::min(std::max(view.top, top), last);
}

PanelAnswer statementKey(Context &ctx, Key key) {
  StatementView &v = panelState<StatementView>(ctx);
  const std::uint8_t c = key.extended ? 0 : upperCase(key.code);
  if (key == Key::character(kEsc))
    return PanelAnswer::Closes;
  if (c == 'Y')
    addSelectedLine(ctx, v);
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

const Panel kBankStatementPanel = {openStatement, drawStatement, statementKey, closeStatement};

void tickFromStatement(Context &ctx) {
  if (!ctx.statement)
    return;
  ctx.statement->result = matchStatement(ctx.statement->statement, ctx.reg);
  applyTicks(ctx.reg, ctx.statement->result);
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
  // them as they stand, ticking nothing, so that a line whose entry is gone
  // is offered again and the counts are of the ticks there are.
  Reconciliation &result = ctx.statement->result;
  result = matchStatement(ctx.statement->statement, ctx.reg);
  for (const LineResult &line : result.lines)
    if (line.outcome == Outcome::Ticked && !isMarked(entryMark(ctx.reg, line.list, line.slot)))
      --result.ticked[static_cast<std::size_t>(line.list)];
  showStatementPanel(ctx);
}

std::optional<std::int64_t> bankDifference(const Context &ctx, const RegisterData &computed) {
  if (!ctx.statement || !ctx.statement->statement.closingBalance)
    return std::nullopt;
  return *ctx.statement->statement.closingBalance - amountValue(computed.statementBalance);
}

std::optional<std::int64_t> bankDifference(const Context &ctx) {
  return bankDifference(ctx, ctx.reg);
}

std::vector<BankRow> bankRows(const Context &ctx) {
  const auto difference = bankDifference(ctx);
  if (!difference)
    return {};
  const std::int64_t closing = *ctx.statement->statement.closingBalance;
  return {
      {kClosingRow, "Bank's closing balance", " . . .", formatCents(closing)},
      *difference == 0
          ? BankRow{kDifferenceRow, "Balanced with the bank", " . . .", formatCents(0)}
          : BankRow{kDifferenceRow, "Difference from the bank", " . .", formatCents(*difference)},
  };
}

std::string quitDifferenceNotice(const Context &ctx, RegisterData toSave, std::size_t room) {
  if (!ctx.statement)
    return "";
  computeSummary(toSave);
  const auto difference = bankDifference(ctx, toSave);
  if (!difference || *difference == 0)
    return "";
  // The amount is never cut: a difference too wide for the room loses its
  // separators first, then words.
  std::string amount = plainAmount(*difference);
  std::string notice = "The bank's balance differs by " + amount;
  if (notice.size() <= room)
    return notice;
  std::erase(amount, ',');
  notice = "The bank's balance differs by " + amount;
  return notice.size() <= room ? notice : "Bank differs by " + amount;
}

std::optional<StatementNote> statementNote(const Context &ctx, const RegisterData &saved) {
  if (!ctx.statement)
    return std::nullopt;
  return StatementNote{ctx.statement->file, ctx.statement->statement.closingBalance,
                       bankDifference(ctx, saved)};
}

} // namespace pelkora
