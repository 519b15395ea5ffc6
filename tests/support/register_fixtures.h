#pragma once
// Registers a test makes entry by entry, and the month with a difference
// from the bank that the tests of its causes share, with and without a
// screen.

#include "register/register_data.h"
#include "statement/statement.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace pelkora::testing {

// A check or an entry at the end of its list, ticked as Y ticks it or not.
void addCheck(RegisterData &reg, std::string_view number, std::int64_t cents, bool ticked = false);
void addEntry(RegisterData &reg, ListId list, std::int64_t cents, bool ticked = false);

// Ticked: checks 101 (45.00) and 102 (125.00), an ATM withdrawal of 60.00,
// a deposit of 500.00. Not ticked: check 103 (33.10), a withdrawal of 40.00,
// a deposit of 75.25. Previous balance 1,000.00: the statement balance is
// 1,270.00.
void fillMonth(RegisterData &reg);
inline constexpr std::int64_t kMonthStatementBalance = 127000;

// The month's ticked entries as a statement file lists them.
std::vector<StatementLine> monthLines();

} // namespace pelkora::testing
