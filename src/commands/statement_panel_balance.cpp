#include "commands/statement_panel_balance.h"

#include "commands/bank_balance.h"
#include "commands/summary.h"
#include "register/amount.h"

#include <string>

namespace pelkora {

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
