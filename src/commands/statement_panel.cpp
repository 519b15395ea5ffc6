#include "commands/statement_panel.h"

#include "commands/bank_balance.h"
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
#include "register/month.h"
#include "screen/cp437.h"
#include "screen/keys.h"
#include "statement/statement.h"
#include "storage/history.h"
#include "text/utf8.h"
#include "text/wrap.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

namespace pelkora {

namespace {

// Inside of the frame (columns 20 and 67 carry it): columns 21..66.
constexpr int kInnerLeft = kStatementPanel.left + 2;
constexpr int kInnerWidth = kStatementPanel.right - kInnerLeft;
// The title and the file's name, as the summary places its own; the page
// shown at the end of the title's row.
constexpr int kTitleRow = 5, kTitleColumn = 37;
constexpr int kFileRow = 6;
constexpr int kTextColumn = 24;
// The list, a page at a time, and the line of keys under it. Every page
// holds as many rows, and every row of the list is on one page alone: the
// last page is not drawn back over the one before.
constexpr int kListTop = 7;
constexpr std::size_t kListRows = 15;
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
// Words of the list run from the text column up to that blank.
constexpr std::size_t kTextWidth = kNumberEnd - kTextColumn + 1;
// A figure beside words ends where the summary's amounts end; a negative
// one's ">" a column further.
constexpr int kValueEnd = 63;

constexpr std::int64_t kLargestEntry = 9'999'999; // 99,999.99, the widest display form
constexpr int kLastCheckNumber = 9999;            // the four characters of the number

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

// A count with its noun: "1 check", "2 checks".
struct Noun {
  std::string_view one, many;
};
constexpr Noun kListNouns[] = {
    {"check", "checks"}, {"ATM withdrawal", "ATM withdrawals"}, {"deposit", "deposits"}};
constexpr Noun kChargeNoun = {"charge", "charges"};
constexpr Noun kLineNoun = {"line", "lines"};

std::string counted(std::size_t count, const Noun &noun) {
  return std::to_string(count) + " " + std::string(count == 1 ? noun.one : noun.many);
}

// One row of the list: words (a heading, a fact of the file, with a figure
// or without), a line of the file among the entries it ticked or the user
// added, a line whose amounts differ, a line the register lacks or one
// older than the last reconcile (the only rows Y and C act on).
struct Item {
  enum Kind { Words, Line, Mismatch, Missing, Older } kind = Words;
  std::string words;
  std::string value;     // Words: a figure at the summary's amounts
  std::size_t line = 0;  // the others: the statement line
  std::string entry;     // Line: the check its amount ticked, before the description
  bool noNumber = false; // Line: said where the line's check number stands
  // On the same page as the row after it: a heading and its first line, the
  // rows of one sentence.
  bool keepWithNext = false;
};

Item wordsItem(std::string words, std::string value = {}) {
  Item item;
  item.words = std::move(words);
  item.value = std::move(value);
  return item;
}

Item withNext(std::string words, std::string value = {}) {
  Item item = wordsItem(std::move(words), std::move(value));
  item.keepWithNext = true;
  return item;
}

// The last of rows that go together: the next is free to go on a page of
// its own.
void endTogether(std::vector<Item> &items) {
  if (!items.empty())
    items.back().keepWithNext = false;
}

Item lineItem(Item::Kind kind, std::size_t line) {
  Item item;
  item.kind = kind;
  item.line = line;
  return item;
}

// Text of any length in rows of words, broken at blanks, on one page (and
// on the page of the row after it, where it is `kept` with that).
enum class Kept { Alone, WithNext };
void addWrapped(std::vector<Item> &items, std::string_view text, Kept kept = Kept::Alone,
                std::string_view indent = "") {
  for (std::string &row :
       wrapWords(screenText(text), kTextWidth - indent.size(), LongWords::Broken))
    items.push_back(withNext(std::string(indent) + row));
  if (kept == Kept::Alone)
    endTogether(items);
}

void addLines(std::vector<Item> &items, const LoadedStatement &st, Outcome outcome, Item::Kind kind,
              std::string_view words) {
  bool first = true;
  for (std::size_t i = 0; i < st.result.lines.size(); ++i) {
    if (st.result.lines[i].outcome != outcome)
      continue;
    if (first)
      items.push_back(withNext(std::string(words)));
    first = false;
    items.push_back(lineItem(kind, i));
  }
}

// What became of the lines that found an entry of a list, a group each, in
// the order the panel shows them: ticked by the rule that matched, the tick
// taken away since (by N, seen when F12 shows the panel again), or added
// from the panel with Y.
enum class Group { ByNumber, ByAmount, Unticked, Added };
struct GroupWords {
  Group group;
  std::string_view words;
};
constexpr GroupWords kGroups[] = {
    {Group::ByNumber, "ticked by check number"},
    {Group::ByAmount, "ticked by amount alone"},
    {Group::Unticked, "unticked by you"},
    {Group::Added, "added by you"},
};

bool entryMarked(const RegisterData &reg, ListId list, int slot) {
  const auto at = static_cast<std::size_t>(slot);
  return isMarked(list == ListId::Checks ? reg.checks[at].mark : entryList(reg, list)[at].mark);
}

std::optional<Group> groupOf(const LineResult &result, const RegisterData &reg) {
  if (result.outcome != Outcome::Ticked && result.outcome != Outcome::Added)
    return std::nullopt;
  if (!entryMarked(reg, result.list, result.slot))
    return Group::Unticked;
  if (result.outcome == Outcome::Added)
    return Group::Added;
  return result.rule == MatchRule::CheckNumber ? Group::ByNumber : Group::ByAmount;
}

// A line among the entries of a list. A check its amount alone ticked shows
// which check it is, and says so where the line has no number: the line of
// a card payment ticking an outstanding check of that amount must not pass
// for the check's own.
Item entryLine(const LoadedStatement &st, const RegisterData &reg, std::size_t index) {
  Item item = lineItem(Item::Line, index);
  const LineResult &result = st.result.lines[index];
  if (result.list == ListId::Checks && result.rule == MatchRule::Amount) {
    const std::string number =
        checkDigits(reg.checks[static_cast<std::size_t>(result.slot)].number.view());
    if (!number.empty())
      item.entry = "#" + number;
    item.noNumber = st.statement.lines[index].checkNumber.empty();
  }
  return item;
}

void addListGroups(std::vector<Item> &items, const LoadedStatement &st, const RegisterData &reg) {
  for (const ListId list : {ListId::Checks, ListId::Atm, ListId::Deposits}) {
    for (const GroupWords &group : kGroups) {
      std::vector<std::size_t> lines;
      for (std::size_t i = 0; i < st.result.lines.size(); ++i)
        if (st.result.lines[i].list == list && groupOf(st.result.lines[i], reg) == group.group)
          lines.push_back(i);
      if (lines.empty())
        continue;
      items.push_back(withNext(counted(lines.size(), kListNouns[static_cast<std::size_t>(list)]) +
                               " " + std::string(group.words)));
      for (const std::size_t line : lines)
        items.push_back(entryLine(st, reg, line));
    }
  }
}

// The charges as F7 holds them: the file's in its service charge, unless
// the work carried on with brought a service charge of its own, which was
// kept, or one was typed since; and the lines C put into its miscellaneous
// charge.
void addCharges(std::vector<Item> &items, const LoadedStatement &st, const RegisterData &reg) {
  const Reconciliation &r = st.result;
  if (r.chargeLines > 0) {
    const std::string charges = counted(static_cast<std::size_t>(r.chargeLines), kChargeNoun);
    const std::int64_t serviceCharge = amountValue(reg.serviceCharge);
    if (serviceCharge == r.charges) {
      items.push_back(wordsItem(charges + ": F7's service charge", formatCents(r.charges)));
    } else {
      items.push_back(withNext(charges + " in the file", formatCents(r.charges)));
      items.push_back(wordsItem(st.keptServiceCharge == serviceCharge ? "F7's service charge, kept"
                                                                      : "F7's service charge",
                                formatCents(serviceCharge)));
    }
  }
  const int added = countOutcome(r, Outcome::ChargeAdded);
  addLines(items, st, Outcome::ChargeAdded, Item::Line,
           counted(static_cast<std::size_t>(added), kLineNoun) +
               " added to F7's miscellaneous charge");
}

// On the page of the columns, or of the closing balance: what the file is
// reads as one.
void addPeriod(std::vector<Item> &items, const Statement &statement) {
  std::string first, last;
  for (const StatementLine &line : statement.lines) {
    if (line.date.empty())
      continue;
    if (first.empty() || line.date < first)
      first = line.date;
    if (last.empty() || line.date > last)
      last = line.date;
  }
  if (!first.empty())
    items.push_back(withNext("Period: " + screenText(first) + " to " + screenText(last)));
}

// The columns of a CSV file that give the figures, by what the panel calls
// them, in this order; a debit and a credit column are the amount together.
// The description is left out: every line shows its own.
struct ColumnName {
  std::string_view role, shownAs;
};
constexpr ColumnName kColumnNames[] = {
    {"date", "date"},    {"amount", "amount"},   {"debit", "amount"}, {"credit", "amount"},
    {"check", "number"}, {"balance", "balance"}, {"type", "type"},
};

void addColumns(std::vector<Item> &items, const Statement &statement) {
  std::vector<std::pair<std::string_view, std::string>> named;
  for (const ColumnName &name : kColumnNames) {
    for (const StatementColumn &column : statement.columns) {
      if (column.role != name.role)
        continue;
      const std::string heading = column.heading.empty() ? "column " + std::to_string(column.number)
                                                         : screenText(column.heading);
      if (named.empty() || named.back().first != name.shownAs)
        named.emplace_back(name.shownAs, heading);
      else
        named.back().second += "/" + heading;
    }
  }
  if (named.empty())
    return;
  constexpr std::string_view kLead = "Columns: ";
  for (std::size_t i = 0; i < named.size(); ++i) {
    const std::string lead = i == 0 ? std::string(kLead) : std::string(kLead.size(), ' ');
    items.push_back(withNext(
        fittedWithMark(lead + std::string(named[i].first) + " = " + named[i].second, kTextWidth)));
  }
  endTogether(items);
}

// The bank's closing balance and the statement balance as F9 shows them,
// and which is the higher; or, where the file gives none, why and how to
// give one.
void addClosing(std::vector<Item> &items, const Context &ctx) {
  const Statement &statement = ctx.statement->statement;
  // One typed on the summary takes the place of the file's.
  const auto closing = bankClosingBalance(ctx);
  if (!closing) {
    addWrapped(items, "No closing balance: " + (statement.noClosingBalance.empty()
                                                    ? std::string(kGiveClosingBalance)
                                                    : statement.noClosingBalance));
    return;
  }
  RegisterData computed = ctx.reg;
  computeSummary(computed);
  items.push_back(withNext("Bank's closing balance . . .", formatCents(*closing)));
  // Where the balance was found (a running balance of the wrong row, or a
  // row of words read as the balance, shows here) or that it was given. An
  // OFX file's ledger balance is the one place it can be: nothing to see.
  if (closing != statement.closingBalance)
    addWrapped(items, "(typed on the summary)", Kept::WithNext, "  ");
  else if (!statement.closingFrom.empty() && statement.closingFrom != kFromLedgerBalance)
    addWrapped(items, "(" + statement.closingFrom + ")", Kept::WithNext, "  ");
  items.push_back(withNext("Statement balance  . . . . .", computed.statementBalance));
  const std::int64_t difference = *bankDifference(ctx, computed);
  if (difference == 0)
    items.push_back(wordsItem("Balanced with the bank"));
  else
    addWrapped(items, "The bank shows " + plainAmount(difference < 0 ? -difference : difference) +
                          (difference > 0 ? " more" : " less"));
}

// The lines the account reconciled before, by the month of the save that
// reconciled them, in the order the file first lists each month's: they
// tick nothing and are offered for nothing.
void addReconciledBefore(std::vector<Item> &items, const LoadedStatement &st) {
  std::vector<std::string> months;
  for (const std::string &month : st.reconciledIn)
    if (!month.empty() && std::find(months.begin(), months.end(), month) == months.end())
      months.push_back(month);
  for (const std::string &month : months) {
    const auto count =
        static_cast<std::size_t>(std::count(st.reconciledIn.begin(), st.reconciledIn.end(), month));
    items.push_back(
        withNext("Reconciled before, in " + screenText(month) + ": " + counted(count, kLineNoun)));
    for (std::size_t i = 0; i < st.reconciledIn.size(); ++i)
      if (st.reconciledIn[i] == month && st.result.lines[i].outcome == Outcome::ReconciledBefore)
        items.push_back(lineItem(Item::Line, i));
  }
}

// The whole list: first a word on a file of reconciled lines that could
// not be used, then what asks for the user (the amounts that differ, the
// lines the register lacks, those older than the last reconcile, each of
// which a second Y takes), then why each entry was ticked, the charges, the
// lines reconciled before, and what the file is.
std::vector<Item> listItems(const Context &ctx) {
  const LoadedStatement &st = *ctx.statement;
  std::vector<Item> items;
  if (!ctx.reconciledNote.empty())
    addWrapped(items, ctx.reconciledNote);
  const std::size_t asking = items.size();
  addLines(items, st, Outcome::Mismatch, Item::Mismatch, "Amounts that differ (nothing changed)");
  addLines(items, st, Outcome::Unmatched, Item::Missing, "Not in the register");
  addLines(items, st, Outcome::Older, Item::Older,
           "Older than the last reconcile (" + screenText(st.lastReconciled) + ")");
  if (items.size() == asking)
    items.push_back(wordsItem("Every line is in the register"));
  addListGroups(items, st, ctx.reg);
  addCharges(items, st, ctx.reg);
  addReconciledBefore(items, st);
  addPeriod(items, st.statement);
  addColumns(items, st.statement);
  addClosing(items, ctx);
  return items;
}

std::string lineRow(const LoadedStatement &st, const Item &item) {
  std::string row(kInnerWidth, ' ');
  const StatementLine &line = st.statement.lines[item.line];
  place(row, kDateColumn, fitted(screenText(line.date), kDateWidth));
  // From the right: the check number whole, the amount, the description in
  // what is left. A number or an amount wider than its column takes room
  // from the one on its left, keeping a blank between them, so that no
  // digit of either is hidden.
  const std::string number = item.noNumber ? "none" : line.checkNumber;
  placeRightAligned(row, kNumberEnd, number);
  const int numberStart = kNumberEnd - static_cast<int>(number.size()) + 1;
  const std::string amount = plainAmount(line.cents);
  const int amountEnd = std::min(kAmountEnd, numberStart - 2);
  placeRightAligned(row, amountEnd, amount);
  const int amountStart = amountEnd - static_cast<int>(amount.size()) + 1;
  const auto room = static_cast<std::size_t>(
      std::max(0, std::min(kDescriptionWidth, amountStart - 1 - kDescriptionColumn)));
  std::string description = screenText(line.description);
  if (!item.entry.empty())
    description = item.entry + " " + description;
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

std::string itemRow(const LoadedStatement &st, const Item &item) {
  if (item.kind != Item::Words)
    return lineRow(st, item);
  std::string row(kInnerWidth, ' ');
  place(row, kTextColumn, item.words);
  if (!item.value.empty()) {
    // No digit is hidden: a figure wider than its room takes the words'
    // end, a blank kept before it.
    const int end = item.value.starts_with('<') ? kValueEnd + 1 : kValueEnd;
    placeRightAligned(row, end, " " + item.value);
  }
  return row;
}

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

// The list a line the register lacks goes into as it is matched (a long
// number, a bank's reference, names no check); none for a line of no
// amount or a charge.
std::optional<ListId> listOfLine(const StatementLine &line) {
  switch (lineKind(line)) {
  case LineKind::Check:
    return ListId::Checks;
  case LineKind::Atm:
    return ListId::Atm;
  case LineKind::Deposit:
    return ListId::Deposits;
  case LineKind::Charge:
  case LineKind::Nothing:
    return std::nullopt;
  }
  return std::nullopt;
}

// Y: the line into the register as a ticked entry. False when the register
// cannot take it.
bool addLine(Context &ctx, std::size_t index) {
  RegisterData &reg = ctx.reg;
  LoadedStatement &st = *ctx.statement;
  const StatementLine &line = st.statement.lines[index];
  const std::int64_t cents = line.cents < 0 ? -line.cents : line.cents;
  const auto list = listOfLine(line);
  if (!list || cents > kLargestEntry)
    return false;
  const int slot = listCount(reg, *list);
  if (slot >= listCapacity(*list))
    return false;
  if (list == ListId::Checks)
    appendCheck(reg, std::stoi(checkDigits(line.checkNumber)), cents);
  else
    appendEntry(reg, *list, cents);
  ++markedCount(reg, *list);
  st.result.lines[index] = {Outcome::Added, *list, slot, 0};
  return true;
}

// A debit into F7's miscellaneous charge; false for a total the field
// cannot hold.
bool addToCharges(Context &ctx, std::size_t index) {
  RegisterData &reg = ctx.reg;
  LoadedStatement &st = *ctx.statement;
  const StatementLine &line = st.statement.lines[index];
  const std::int64_t total = amountValue(reg.miscellaneousCharge) - line.cents;
  if (total > kLargestEntry)
    return false;
  reg.miscellaneousCharge = formatCents(total);
  st.result.lines[index] = {Outcome::ChargeAdded};
  st.chargesAdded.push_back(index);
  return true;
}

// C: a debit that names no check into F7's miscellaneous charge, for a
// charge the file does not mark as one. False for a credit, a check, or a
// total the field cannot hold.
bool addAsCharge(Context &ctx, std::size_t index) {
  return lineKind(ctx.statement->statement.lines[index]) == LineKind::Atm &&
         addToCharges(ctx, index);
}

// Y on an older line, the second time: the entry it would tick is ticked
// where it is there unticked; otherwise the line is added as Y adds one the
// register lacks, and a charge's goes into F7's miscellaneous charge, this
// month's charges being the service charge already.
bool takeOlderLine(Context &ctx, std::size_t index) {
  LoadedStatement &st = *ctx.statement;
  LineResult &result = st.result.lines[index];
  const bool proposed = result.slot >= 0 && result.slot < listCount(ctx.reg, result.list);
  if (proposed && !entryMarked(ctx.reg, result.list, result.slot)) {
    entryMark(ctx.reg, result.list, result.slot).store(std::string(1, kCheckMark));
    ++markedCount(ctx.reg, result.list);
    ++st.result.ticked[static_cast<std::size_t>(result.list)];
    result.outcome = Outcome::Ticked;
    return true;
  }
  if (lineKind(st.statement.lines[index]) == LineKind::Charge)
    return st.statement.lines[index].cents < 0 && addToCharges(ctx, index);
  return addLine(ctx, index);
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

void tickFromStatement(Context &ctx) {
  if (!ctx.statement)
    return;
  LoadedStatement &st = *ctx.statement;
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
  // them as they stand, ticking nothing, so that a line whose entry is gone
  // is offered again, and one whose tick was taken away shows as such. A
  // line put into the miscellaneous charge is in no list to be matched
  // with: it stays as added. A line added with Y that finds its entry again
  // stays added by the user, not ticked by the file.
  LoadedStatement &st = *ctx.statement;
  const Reconciliation before = st.result;
  st.result = matchStatement(st.statement, ctx.reg, st.standing);
  for (const std::size_t line : st.chargesAdded)
    if (st.result.lines[line].outcome == Outcome::Unmatched ||
        st.result.lines[line].outcome == Outcome::Older)
      st.result.lines[line] = {Outcome::ChargeAdded};
  for (std::size_t line = 0; line < before.lines.size(); ++line)
    if (LineResult &now = st.result.lines[line];
        before.lines[line].outcome == Outcome::Added && now.outcome == Outcome::Ticked)
      now = {Outcome::Added, now.list, now.slot, 0};
  showStatementPanel(ctx);
}

std::optional<std::int64_t> bankDifference(const Context &ctx, const RegisterData &computed) {
  const auto closing = bankClosingBalance(ctx);
  if (!closing)
    return std::nullopt;
  return *closing - amountValue(computed.statementBalance);
}

std::optional<std::int64_t> bankDifference(const Context &ctx) {
  return bankDifference(ctx, ctx.reg);
}

std::vector<BankRow> bankRows(const Context &ctx) {
  const auto difference = bankDifference(ctx);
  if (!difference)
    return {};
  const std::int64_t closing = *bankClosingBalance(ctx);
  return {
      {kBankClosingRow, "Bank's closing balance", " . . .", formatCents(closing)},
      *difference == 0
          ? BankRow{kBankDifferenceRow, "Balanced with the bank", " . . .", formatCents(0)}
          : BankRow{kBankDifferenceRow, "Difference from the bank", " . .",
                    formatCents(*difference)},
  };
}

std::string quitDifferenceNotice(const Context &ctx, RegisterData toSave, std::size_t room) {
  if (!bankClosingBalance(ctx))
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
  const auto closing = bankClosingBalance(ctx);
  if (!ctx.statement && !closing)
    return std::nullopt;
  return StatementNote{ctx.statement ? ctx.statement->file : std::string(), closing,
                       bankDifference(ctx, saved)};
}

} // namespace pelkora
