#pragma once
// The bank's closing balance beside the register's: the difference, the
// summary's rows, the quit box's notice and the history record's note.

#include "core/context.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pelkora {

// The bank's closing balance (bankClosingBalance) less the statement
// balance computeSummary worked out last (in the register, or in
// `computed`); nothing without a closing balance.
std::optional<std::int64_t> bankDifference(const Context &ctx);
std::optional<std::int64_t> bankDifference(const Context &ctx, const RegisterData &computed);

// The rows the summary adds with a closing balance: the bank's closing
// balance on row 19, the difference on row 22 (marked as balanced when
// zero). Empty without a closing balance.
inline constexpr int kBankClosingRow = 19, kBankDifferenceRow = 22;
struct BankRow {
  int row;
  std::string words, leader, value;
};
std::vector<BankRow> bankRows(const Context &ctx);

// The quit box's line for a difference that is not zero in the register
// about to be saved, in at most `room` characters where the amount allows;
// empty otherwise.
std::string quitDifferenceNotice(const Context &ctx, RegisterData toSave, std::size_t room);

// What the history record says of the statement, with the balances of the
// register being saved (its summary worked out): the file, where one is
// loaded, and the closing balance and the difference, where there is one;
// nothing without either.
std::optional<StatementNote> statementNote(const Context &ctx, const RegisterData &saved);

} // namespace pelkora
