/*
 * Subtracts the statement balance, held as text in a register, from the bank's closing balance in
 * cents, and words the result for display or saving. The one subtraction is in bankDifference,
 * which the other functions build on. It reads the balance as last worked out, so computeSummary
 * must have run on that register; quitDifferenceNotice runs it itself, the others rely on their
 * caller.
 */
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
  // Positive when the bank shows more: 1,200.00 against 1,250.00 gives -5000.
  return *closing - amountValue(computed.statementBalance);
}

std::optional<std::int64_t> bankDifference(const Context &ctx) {
  return bankDifference(ctx, ctx.reg);
}

std::vector<BankRow> bankRows(const Context &ctx) {
  const auto difference = bankDifference(ctx);
  if (!difference)
    return {};
  // A difference exists only with a closing balance, so this one has a value.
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
  // Works on the by-value copy, leaving the caller's register unchanged.
  computeSummary(toSave);
  const auto difference = bankDifference(ctx, toSave);
  if (!difference || *difference == 0)
    return "";
  // Which way, as the statement's panel says it. The amount is never cut: a
  // difference too wide for the room loses its separators.
  const std::int64_t d = *difference;
  std::string amount = plainAmount(d < 0 ? -d : d);
  const std::string way = d > 0 ? " more" : " less";
  // "The bank shows 1,234.56 more" takes 28 characters; with room for 27 the amount becomes
  // 1234.56.
  if (("The bank shows " + amount + way).size() > room)
    std::erase(amount, ',');
  return "The bank shows " + amount + way;
}

std::optional<StatementNote> statementNote(const Context &ctx, const RegisterData &saved) {
  const auto closing = bankClosingBalance(ctx);
  if (!ctx.statement && !closing)
    return std::nullopt;
  // A file without a closing balance still gives a note, both balances empty.
  return StatementNote{ctx.statement ? ctx.statement->file : std::string(), closing,
                       bankDifference(ctx, saved)};
}

} // namespace pelkora
