#include "commands/summary.h"

#include "commands/bank_balance.h"
#include "commands/difference_causes.h"
#include "commands/dispatcher.h"
#include "commands/panel_rows.h"
#include "commands/statement_panel.h"
#include "core/primitives.h"
#include "screen/keys.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace pelkora {

namespace {

// The last column of the inside of the frame (panel_rows.h).
constexpr int kInnerRight = kInnerLeft + kInnerWidth - 1;
// Where a 9-character total ends: the cents of every amount stand in 62..63,
// and a negative form's ">" in column 64.
constexpr int kAmountEnd = 63;

constexpr int kCountColumn = 33;
constexpr int kLabelColumn = 37;
constexpr std::string_view kLeader = ". . . . . . . ";

// One summary line: its row, label and where its count and total come from.
struct SummaryLine {
  int row;
  std::string_view label;
  std::int32_t RegisterData::*count;
};

constexpr std::array<SummaryLine, 7> kLines = {{
    {7, "checks", &RegisterData::checkCount},
    {8, "atm/withdrawals", &RegisterData::atmCount},
    {9, "deposits", &RegisterData::depositCount},
    {12, "checks", &RegisterData::markedCheckCount},
    {13, "atm/withdrawals", &RegisterData::markedAtmCount},
    {14, "deposits", &RegisterData::markedDepositCount},
    {16, "others", &RegisterData::chargeCount},
}};

struct Heading {
  int row;
  int column;
  std::string_view text;
};

constexpr Heading kHeadings[] = {
    {5, 39, "S U M M A R Y"},
    {6, 24, "Checkbook"},
    {11, 24, "Statement"},
    {15, 24, "Miscellaneous"},
};

// The balance rows: the label's words, then its own dot leader, which gives
// way to an amount too wide for the columns after it.
struct BalanceRow {
  int row;
  std::string_view words;
  std::string_view leader;
  std::string RegisterData::*value;
};

constexpr BalanceRow kBalances[] = {
    {18, "Previous balance", " . . . . . .", &RegisterData::previousBalance},
    {20, "Checkbook balance", "  . . . . .", &RegisterData::checkbookBalance},
    {21, "Statement balance", "  . . . . .", &RegisterData::statementBalance},
};
constexpr int kBalanceLabelColumn = 24;

// The summary's own keys, with a closing balance.
constexpr std::string_view kBalancedKeys = "B types the bank's balance";
constexpr std::string_view kDifferenceKeys = "B types the bank's balance   E explains it";

// First column of an amount text so that its digits stand where those of a
// 9-character amount do: a negative form keeps its "<" one column further
// left. When that would reach minStart the text starts at minStart instead,
// and when it would then run past the frame it is set against the frame.
int amountColumn(std::string_view text, int minStart) {
  const int length = static_cast<int>(text.size());
  const int end = kAmountEnd + (!text.empty() && text.back() == '>' ? 1 : 0);
  int start = std::max(end - length + 1, minStart);
  if (start + length - 1 > kInnerRight)
    start = std::max(kInnerLeft, kInnerRight - length + 1);
  return start;
}

// The part of a text that fits from `column` to the frame.
std::string_view insideFrame(std::string_view text, int column) {
  const int room = std::max(0, kInnerRight - column + 1);
  return leading(text, room);
}

void printLine(Console &con, int row, int column, std::string_view text) {
  con.placeCursor(row, column);
  con.printText(text, true);
}

std::string countText(std::int32_t count) {
  std::string text = std::to_string(count);
  if (text.size() < 3)
    text.insert(0, 3 - text.size(), ' ');
  return text;
}

// A balance row: its words, the dot leader as far as the value leaves room,
// the value.
int printBalance(Console &con, int row, std::string_view words, std::string_view leader,
                 std::string_view value) {
  const int wordsEnd = kBalanceLabelColumn + static_cast<int>(words.size());
  const int valueColumn = amountColumn(value, wordsEnd + 1);
  const std::string label = std::string(words) + std::string(leader);
  const int kept =
      std::max(static_cast<int>(words.size()),
               std::min(static_cast<int>(label.size()), valueColumn - 1 - kBalanceLabelColumn));
  printLine(con, row, kBalanceLabelColumn, leading(label, kept));
  printLine(con, row, valueColumn, insideFrame(value, valueColumn));
  return valueColumn;
}

void openSummary(Context &ctx) {
  openFieldlessPanel(ctx, kSummaryPanel);
}

// The summary of the lists as the quit would save them: an entry opened by
// Ins that has no amount yet is not one of their entries, so neither its
// place in the count nor a mark set on it shows.
void showListedSummary(Context &ctx) {
  const RegisterData listed = prepareMonthSave(ctx.reg, ctx.inserted);
  RegisterData &reg = ctx.reg;
  reg.markedCheckCount = listed.markedCheckCount;
  reg.markedAtmCount = listed.markedAtmCount;
  reg.markedDepositCount = listed.markedDepositCount;
  reg.chargeCount = listed.chargeCount;
  reg.summaryTotals = listed.summaryTotals;
  reg.checkbookBalance = listed.checkbookBalance;
  reg.statementBalance = listed.statementBalance;
  showSummary(ctx, listed);
}

void closeSummary(Context &ctx, Key) {
  restoreUnder(ctx, kSummaryPanel);
}

} // namespace

const Panel kReconciliationPanel = {openSummary, showListedSummary, nullptr, closeSummary};

int showBalanceRow(Context &ctx, int row, std::string_view words, std::string_view leader,
                   std::string_view value) {
  return printBalance(ctx.console, row, words, leader, value);
}

void redrawSummary(Context &ctx) {
  frameRect(ctx, kSummaryPanel);
  showListedSummary(ctx);
}

bool answerSummaryKey(Context &ctx, std::uint8_t character) {
  if (ctx.reg.activeFunctionKey != scan::F9 || ctx.panel)
    return false;
  if (character == 'B') {
    openPanel(ctx, kBankBalanceEntry);
    return true;
  }
  // Without a closing balance E is a letter like any other.
  const auto difference = character == 'E' ? bankDifference(ctx) : std::nullopt;
  if (!difference)
    return false;
  if (*difference == 0)
    warningBeep(ctx);
  else
    openPanel(ctx, kDifferenceCausesPanel);
  return true;
}

void showSummary(Context &ctx) {
  showSummary(ctx, ctx.reg);
}

void showSummary(Context &ctx, const RegisterData &reg) {
  Console &con = ctx.console;

  for (const Heading &h : kHeadings)
    printLine(con, h.row, h.column, h.text);

  for (std::size_t i = 0; i < kLines.size(); ++i) {
    const SummaryLine &line = kLines[i];
    const std::string &total = reg.summaryTotals[i];
    const int labelLength = static_cast<int>(line.label.size());
    // One blank always separates the label from a total that needs its room.
    const int totalColumn = amountColumn(total, kLabelColumn + labelLength + 1);

    printLine(con, line.row, kCountColumn, countText(reg.*line.count));
    printLine(con, line.row, kLabelColumn, line.label);
    const int leaderColumn = kLabelColumn + labelLength + 2;
    const int leaderLength =
        std::min(std::max(0, 14 - labelLength), std::max(0, totalColumn - 1 - leaderColumn));
    if (leaderLength > 0)
      printLine(con, line.row, leaderColumn, leading(kLeader, leaderLength));
    printLine(con, line.row, totalColumn, insideFrame(total, totalColumn));
  }

  for (const BalanceRow &b : kBalances)
    printBalance(con, b.row, b.words, b.leader, reg.*b.value);
  // With a statement loaded, the bank's balance and the difference on rows
  // the summary leaves free.
  for (const BankRow &b : bankRows(ctx))
    printBalance(con, b.row, b.words, b.leader, b.value);
  if (const auto difference = bankDifference(ctx))
    printLine(con, kSummaryKeysRow, kBalanceLabelColumn,
              *difference == 0 ? kBalancedKeys : kDifferenceKeys);
}

} // namespace pelkora
