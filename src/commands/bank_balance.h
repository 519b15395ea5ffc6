#pragma once
// The bank's closing balance of the month: the statement file's, the one
// --closing gives, or the one typed on the summary from the paper
// statement, which takes the place of either.

#include "core/context.h"
#include "core/panel.h"

#include <cstdint>
#include <optional>

namespace pelkora {

// The closing balance in force; nothing while there is none.
std::optional<std::int64_t> bankClosingBalance(const Context &ctx);

// B on the summary: the bank's closing balance typed into the summary's row
// for it, as the Other panel's values are typed (digits right-aligned, the
// last two the cents, at most 9 as --closing takes them; Backspace takes
// the last one back), with
// "-" for a balance below zero. Enter or Esc stores it and shows the
// summary with it; stored blank, none is typed. Any other key beeps.
extern const Panel kBankBalanceEntry;

} // namespace pelkora
