#include "commands/bank_balance.h"

#include "commands/statement_panel.h"
#include "commands/summary.h"
#include "register/amount.h"
#include "screen/keys.h"

#include <cstdlib>
#include <string>

namespace pelkora {

namespace {

// As the summary shows the row, its words and leader from column 24 and
// the value ending where the summary's amounts end.
constexpr int kWordsColumn = 24;
constexpr std::string_view kWords = "Bank's closing balance";
constexpr std::string_view kLeader = " . . .";
// The line above the summary's title says what the keys do meanwhile.
constexpr std::string_view kTypingKeys = "Type it, - for below zero; Enter stores it";
// As many as a closing balance may have, as --closing gives it.
constexpr int kDigits = kClosingBalanceDigits;

// What is being typed. Until the first key that changes it, the field shows
// the balance in force.
struct BalanceEntry {
  std::string digits; // without leading blanks
  bool negative = false;
  bool typed = false;
};

// The digits and sign of a balance as its field shows them ("05" for five
// cents, as Backspace takes them back from a field); nothing for one of
// more digits than the field takes.
std::optional<BalanceEntry> entryOf(std::int64_t cents) {
  std::string digits = std::to_string(std::llabs(cents));
  if (static_cast<int>(digits.size()) > kDigits)
    return std::nullopt;
  if (digits.size() < 2)
    digits.insert(0, 1, '0');
  return BalanceEntry{digits, cents < 0, true};
}

std::string fieldText(const Context &ctx, const BalanceEntry &entry) {
  if (entry.typed)
    return formatAmount(padAmount((entry.negative ? "-" : "") + entry.digits));
  const auto balance = bankClosingBalance(ctx);
  if (const auto shown = balance ? entryOf(*balance) : std::nullopt)
    return fieldText(ctx, *shown);
  return formatAmount(padAmount(""));
}

// Backspace and "-" work on what the field shows: the balance in force
// becomes the typed text first.
bool startFromShown(const Context &ctx, BalanceEntry &entry) {
  if (entry.typed)
    return true;
  const auto balance = bankClosingBalance(ctx);
  if (!balance) {
    entry.typed = true;
    return true;
  }
  const auto shown = entryOf(*balance);
  if (shown)
    entry = *shown;
  return shown.has_value();
}

// A leading zero goes once a third digit comes, so the last two stay the
// cents, as in every amount field.
void dropLeadingZero(std::string &digits) {
  if (digits.size() == 3 && digits.front() == '0')
    digits.erase(0, 1);
}

void openEntry(Context &ctx) {
  ctx.panelState.emplace<BalanceEntry>();
}

void drawEntry(Context &ctx) {
  const BalanceEntry &entry = panelState<BalanceEntry>(ctx);
  const int inside = kSummaryPanel.left + 2;
  const int width = kSummaryPanel.right - inside;
  printAt(ctx, kBankClosingRow, inside, std::string(static_cast<std::size_t>(width), ' '));
  printAt(ctx, kSummaryKeysRow, inside, std::string(static_cast<std::size_t>(width), ' '));
  printAt(ctx, kSummaryKeysRow, kWordsColumn, kTypingKeys);
  const std::string text = fieldText(ctx, entry);
  const int column = showBalanceRow(ctx, kBankClosingRow, kWords, kLeader, text);
  ctx.console.setColours(ctx.reg.colours.foreground + 16, ctx.reg.colours.cursor);
  ctx.console.placeCursor(kBankClosingRow, column);
  ctx.console.printText(text, false);
  setTextColours(ctx);
}

PanelAnswer entryKey(Context &ctx, Key key) {
  BalanceEntry &entry = panelState<BalanceEntry>(ctx);
  const std::uint8_t c = key.extended ? 0 : key.code;
  if (c == kEnter || c == kEsc)
    return PanelAnswer::Closes;
  if (c >= '0' && c <= '9') {
    if (!entry.typed)
      entry = BalanceEntry{"", false, true};
    if (static_cast<int>(entry.digits.size()) >= kDigits) {
      warningBeep(ctx);
      return PanelAnswer::StaysOpen;
    }
    entry.digits.push_back(static_cast<char>(c));
    dropLeadingZero(entry.digits);
  } else if (c == kBackspace && startFromShown(ctx, entry) && !entry.digits.empty()) {
    entry.digits.pop_back();
    dropLeadingZero(entry.digits);
  } else if (c == '-' && startFromShown(ctx, entry)) {
    entry.negative = !entry.negative;
  } else {
    warningBeep(ctx);
  }
  return PanelAnswer::StaysOpen;
}

// What was typed is stored whichever key closes, as leaving a field stores
// it; nothing typed leaves the balance as it was.
void closeEntry(Context &ctx, Key) {
  const BalanceEntry &entry = panelState<BalanceEntry>(ctx);
  if (entry.typed) {
    const std::int64_t cents = entry.digits.empty() ? 0 : std::stoll(entry.digits);
    ctx.reg.closingBalance =
        entry.digits.empty() ? std::string() : formatCents(entry.negative ? -cents : cents);
  }
  redrawSummary(ctx);
}

} // namespace

const Panel kBankBalanceEntry = {openEntry, drawEntry, entryKey, closeEntry};

std::optional<std::int64_t> bankClosingBalance(const Context &ctx) {
  const std::string &typed = ctx.reg.closingBalance;
  if (typed.find_first_of("0123456789") != std::string::npos)
    return amountValue(typed);
  if (ctx.statement)
    return ctx.statement->statement.closingBalance;
  return ctx.closingOption;
}

} // namespace pelkora
