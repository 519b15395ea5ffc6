#include "commands/statement_panel_items.h"

#include "commands/bank_balance.h"
#include "commands/statement_panel.h"
#include "commands/summary.h"
#include "register/amount.h"
#include "statement/matcher.h"
#include "statement/statement.h"
#include "text/wrap.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pelkora {

namespace {

// The columns of a statement line in the list.
constexpr int kDateColumn = 22;
constexpr int kDateWidth = 10;
constexpr int kDescriptionColumn = 33;
constexpr int kDescriptionWidth = 17;
constexpr int kAmountEnd = 60;
// Words of the list run from the text column up to the blank before the
// frame.
constexpr std::size_t kTextWidth = kNumberEnd - kTextColumn + 1;
// A figure beside words ends where the summary's amounts end; a negative
// one's ">" a column further.
constexpr int kValueEnd = 63;

std::string fitted(std::string text, std::size_t width) {
  if (text.size() > width)
    text.resize(width);
  return text;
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

std::string lineRow(const LoadedStatement &st, const Item &item) {
  std::string row = blankRow();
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

} // namespace

std::string fittedWithMark(std::string text, std::size_t width) {
  constexpr std::string_view kMark = "...";
  if (text.size() <= width)
    return text;
  if (width <= kMark.size())
    return fitted(std::move(text), width);
  text.resize(width - kMark.size());
  return text.append(kMark);
}

std::string endFittedWithMark(std::string text, std::size_t width) {
  constexpr std::string_view kMark = "...";
  if (text.size() <= width)
    return text;
  if (width <= kMark.size())
    return text.substr(text.size() - width);
  return std::string(kMark) + text.substr(text.size() - (width - kMark.size()));
}

std::vector<Item> listItems(const Context &ctx) {
  const LoadedStatement &st = *ctx.statement;
  std::vector<Item> items;
  if (!ctx.reconciledNote.empty())
    addWrapped(items, ctx.reconciledNote);
  if (!st.workNote.empty())
    addWrapped(items, st.workNote);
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

std::string itemRow(const LoadedStatement &st, const Item &item) {
  if (item.kind != Item::Words)
    return lineRow(st, item);
  std::string row = blankRow();
  place(row, kTextColumn, item.words);
  if (!item.value.empty()) {
    // No digit is hidden: a figure wider than its room takes the words'
    // end, a blank kept before it.
    const int end = item.value.starts_with('<') ? kValueEnd + 1 : kValueEnd;
    placeRightAligned(row, end, " " + item.value);
  }
  return row;
}

} // namespace pelkora
