#include "commands/difference_causes.h"

#include "commands/bank_balance.h"
#include "commands/panel_rows.h"
#include "commands/statement_panel.h"
#include "commands/summary.h"
#include "core/screen_layout.h"
#include "register/amount.h"
#include "screen/keys.h"
#include "statement/causes.h"
#include "storage/data_files.h"
#include "storage/history.h"
#include "storage/whole_files.h"

#include <algorithm>
#include <string>
#include <vector>

namespace pelkora {

namespace {

// The title and the difference as the summary shows its own; a heading
// with the word that more lies on another page; the list; its keys.
constexpr int kTitleRow = 5, kTitleColumn = 36;
constexpr int kDifferenceRow = 6;
constexpr int kHeadingRow = 8, kPageWordColumn = 60;
constexpr int kListTop = 9, kListRows = 13;
constexpr int kKeysRow = 22;
// In the list: what to look at from column 22 with its amount ending in
// column 63, where the summary's amounts end; why, indented under it.
constexpr int kPlaceColumn = 22, kWhyColumn = 24, kAmountEnd = 63;

constexpr int kChecksPerColumn = kRowsPerColumn;

// A row naming what to look at: the words, cut where they would reach the
// amount, which is never cut.
std::string placeRow(std::string_view words, std::string_view amount) {
  std::string row = blankRow();
  const int amountStart = kAmountEnd - static_cast<int>(amount.size()) + 1;
  place(row, kPlaceColumn,
        words.substr(0, static_cast<std::size_t>(std::max(0, amountStart - 1 - kPlaceColumn))));
  place(row, std::max(kInnerLeft, amountStart), amount);
  return row;
}

std::string whyRow(std::string_view words) {
  std::string row = blankRow();
  place(row, kWhyColumn, words);
  return row;
}

std::string trimmedNumber(const CheckRecord &check) {
  std::string number = check.number.text();
  std::replace(number.begin(), number.end(), '\0', ' ');
  return std::string(withoutBlankEnds(number));
}

// "Check 1043, page 2 left, row 8": where the check stands on screen.
std::string checkPlace(const RegisterData &reg, int slot) {
  const int onPage = slot % kChecksPerPage;
  const std::string number = trimmedNumber(reg.checks[static_cast<std::size_t>(slot)]);
  return "Check" + (number.empty() ? std::string() : " " + number) + ", page " +
         std::to_string(pageNumberOf(pageStartOf(slot))) +
         (onPage < kChecksPerColumn ? " left" : " right") + ", row " +
         std::to_string(onPage % kChecksPerColumn + 1);
}

struct Named {
  std::string words;
  std::int64_t cents;
};

Named named(const Context &ctx, const CausePlace &p) {
  const RegisterData &reg = ctx.reg;
  switch (p.kind) {
  case CausePlace::Kind::Entry: {
    const std::int64_t cents = amountValue(entryAmount(reg, p.list, p.slot).view());
    const std::string row = ", row " + std::to_string(p.slot + 1);
    switch (p.list) {
    case ListId::Checks:
      return {checkPlace(reg, p.slot), cents};
    case ListId::Atm:
      return {"ATM withdrawal" + row, cents};
    case ListId::Deposits:
      return {"Deposit" + row, cents};
    }
    break;
  }
  case CausePlace::Kind::ServiceCharge:
    return {"Service charge (F7)", amountValue(reg.serviceCharge)};
  case CausePlace::Kind::MiscellaneousCharge:
    return {"Miscellaneous charge (F7)", amountValue(reg.miscellaneousCharge)};
  case CausePlace::Kind::AutomaticWithdrawal:
    return {"Automatic withdrawal (F7)", amountValue(reg.automaticWithdrawal)};
  case CausePlace::Kind::PreviousBalance:
    return {"Previous balance (F7)", amountValue(reg.previousBalance)};
  case CausePlace::Kind::Line: {
    const StatementLine &line = ctx.statement->statement.lines[static_cast<std::size_t>(p.slot)];
    return {screenText(line.date + " " + line.description), line.cents};
  }
  }
  return {"", 0};
}

// "10 times too large", "100 times too small": how `typed` stands to `right`.
std::string scaleWords(std::int64_t typed, std::int64_t right) {
  const std::int64_t factor = typed > right ? typed / right : right / typed;
  return std::to_string(factor) + " times too " + (typed > right ? "large" : "small");
}

std::string why(const Context &ctx, const Cause &cause) {
  const bool file = ctx.statement.has_value();
  const std::string right = plainAmount(cause.rightAmount);
  switch (cause.kind) {
  case CauseKind::LineDiffers:
    return "the statement says " + right;
  case CauseKind::LineMissing:
    return "not in the register: F12 adds it";
  case CauseKind::ServiceCharge:
    return "the file's charges come to " + right;
  case CauseKind::PreviousBalance:
    return "the last save left " + right;
  case CauseKind::NotTicked:
    return file ? "on the statement, but not ticked" : "not ticked: is it on the statement?";
  case CauseKind::TickedNotListed:
    return file ? "ticked, but on no line of the statement" : "ticked: is it on the statement?";
  case CauseKind::WrongList:
    return cause.place.list == ListId::Atm ? "a deposit typed as an ATM withdrawal?"
                                           : "an ATM withdrawal typed as a deposit?";
  case CauseKind::Transposed:
    return "digits swapped: is it " + right + "?";
  case CauseKind::Scaled:
    return scaleWords(named(ctx, cause.place).cents, cause.rightAmount) + ": is it " + right + "?";
  case CauseKind::TwoNotTicked:
    return "neither ticked: together the difference";
  }
  return "";
}

// The rows of one cause: what to look at (two entries for a pair), why,
// and for a fact that explains only part of the difference, how much.
std::vector<std::string> causeRows(const Context &ctx, const Cause &cause,
                                   std::int64_t difference) {
  std::vector<std::string> rows;
  for (const std::optional<CausePlace> &p : {std::optional(cause.place), cause.other})
    if (p) {
      const Named n = named(ctx, *p);
      rows.push_back(placeRow(n.words, plainAmount(n.cents)));
    }
  rows.push_back(whyRow(why(ctx, cause)));
  if (cause.accounts != difference)
    rows.push_back(whyRow("that makes " + plainAmount(cause.accounts) + " of the difference"));
  return rows;
}

// The statement balance the last save left, from the history; nothing
// where it cannot be read.
std::optional<std::int64_t> lastSaved(Context &ctx) {
  const FileRead read = readWholeFile(ctx.dataDir, kHistoryFile, kMaxHistoryReadBytes, *ctx.files,
                                      Links::FollowedWhenOwned);
  if (read.status != ReadStatus::Read)
    return std::nullopt;
  return lastSavedBalance(read.bytes);
}

// The panel's state while it is open: the causes' rows, one block a cause,
// and the first block shown.
struct CausesView {
  bool found = false; // blocks hold causes, not the word that there are none
  std::vector<std::vector<std::string>> blocks;
  std::size_t top = 0;
};

// The blocks from `top` that fit the list's rows; always one at least.
std::size_t blocksShown(const CausesView &v, std::size_t top) {
  std::size_t rows = 0, shown = 0;
  while (top + shown < v.blocks.size()) {
    rows += v.blocks[top + shown].size();
    if (rows > kListRows && shown > 0)
      break;
    ++shown;
  }
  return shown;
}

void openCauses(Context &ctx) {
  CausesView &v = ctx.panelState.emplace<CausesView>();
  const DifferenceSources sources{
      *bankClosingBalance(ctx), ctx.statement ? &ctx.statement->statement : nullptr, lastSaved(ctx),
      ctx.statement ? ctx.statement->chargesAdded : std::vector<std::size_t>{},
      ctx.statement ? ctx.statement->standing : std::vector<Standing>{}};
  const FoundCauses found = findCauses(ctx.reg, sources);
  v.found = !found.causes.empty();
  // The pairs left out are counted under the last one listed.
  const auto pair = std::find_if(found.causes.rbegin(), found.causes.rend(),
                                 [](const Cause &c) { return c.kind == CauseKind::TwoNotTicked; });
  const Cause *lastPair = pair == found.causes.rend() ? nullptr : &*pair;
  for (const Cause &cause : found.causes) {
    v.blocks.push_back(causeRows(ctx, cause, found.difference));
    if (&cause == lastPair && found.pairsLeftOut > 0)
      v.blocks.push_back({whyRow("and " + std::to_string(found.pairsLeftOut) + " more such " +
                                 (found.pairsLeftOut == 1 ? "pair" : "pairs"))});
  }
  if (found.causes.empty())
    v.blocks.push_back({whyRow("Nothing in the register explains it:"),
                        whyRow("compare the lists with the statement")});
  if (found.more)
    v.blocks.push_back({whyRow("Less likely ones are left out")});
}

void drawCauses(Context &ctx) {
  const CausesView &v = panelState<CausesView>(ctx);
  frameRect(ctx, kSummaryPanel);
  printAt(ctx, kTitleRow, kTitleColumn, "D I F F E R E N C E");
  for (const BankRow &b : bankRows(ctx))
    if (b.row == kBankDifferenceRow)
      showBalanceRow(ctx, kDifferenceRow, b.words, b.leader, b.value);
  if (v.found)
    printAt(ctx, kHeadingRow, kTextColumn, "Most likely first");
  const std::size_t shown = blocksShown(v, v.top);
  if (v.top + shown < v.blocks.size())
    printAt(ctx, kHeadingRow, kPageWordColumn, "PgDn");
  else if (v.top > 0)
    printAt(ctx, kHeadingRow, kPageWordColumn, "PgUp");
  int row = kListTop;
  for (std::size_t b = v.top; b < v.top + shown; ++b)
    for (const std::string &text : v.blocks[b])
      if (row < kListTop + kListRows)
        printAt(ctx, row++, kInnerLeft, text);
  printAt(ctx, kKeysRow, kTextColumn, "PgUp PgDn   Esc closes");
}

// The first block of the page that ends just before `top`.
std::size_t pageBefore(const CausesView &v) {
  std::size_t top = v.top;
  std::size_t rows = 0;
  while (top > 0 && rows + v.blocks[top - 1].size() <= kListRows) {
    rows += v.blocks[top - 1].size();
    --top;
  }
  return top == v.top && top > 0 ? top - 1 : top;
}

PanelAnswer causesKey(Context &ctx, Key key) {
  CausesView &v = panelState<CausesView>(ctx);
  if (key == Key::character(kEsc))
    return PanelAnswer::Closes;
  const std::size_t shown = blocksShown(v, v.top);
  const bool later = v.top + shown < v.blocks.size();
  std::size_t top = v.top;
  if (key == Key::scan(scan::PgDn) && later)
    top = v.top + shown;
  else if (key == Key::scan(scan::Down) && later)
    top = v.top + 1;
  else if (key == Key::scan(scan::PgUp))
    top = pageBefore(v);
  else if (key == Key::scan(scan::Up) && v.top > 0)
    top = v.top - 1;
  if (top == v.top)
    warningBeep(ctx);
  v.top = top;
  return PanelAnswer::StaysOpen;
}

void closeCauses(Context &ctx, Key) {
  redrawSummary(ctx);
}

} // namespace

const Panel kDifferenceCausesPanel = {openCauses, drawCauses, causesKey, closeCauses};

} // namespace pelkora
