#pragma once
// A bank's CSV export read into a statement. The columns are found from the
// header row in the wordings banks use ("Posting Date", "Payee", "Debit",
// "Check or Slip #", "Balance", a few French, German and Dutch ones too), or
// named with the --columns text; comma, semicolon or tab separated, with a
// decimal point or a decimal comma, quoted fields as RFC 4180 has them.

#include "statement/statement.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pelkora {

// `columns` is empty, or "role=column,..." where a role is date,
// description, amount, debit, credit, check, balance or type, and a column
// is a header name (in any case) or a column number from 1. Lines before the
// header row (an account's name, a period) are passed over, and so are rows
// without a date of their own (a total, a balance in words, the header
// again). The closing balance is the running balance of the statement's
// latest line, whichever order the file lists them in, or what a row of
// words states it to be; `closing`, given, takes its place. On failure the
// reason in words: for columns it cannot tell apart it names the columns it
// found and, where it can, the --columns that would read them.
std::optional<std::string> readCsvStatement(std::string_view bytes, std::string_view columns,
                                            Statement &out,
                                            std::optional<std::int64_t> closing = std::nullopt);

// The refusal readCsvStatement gives a `columns` text that is not of that
// form (an item without "=", a role it does not know), found without a file
// so that the command line can be refused before anything is read; nothing
// when the form is right, whether or not a file has the columns it names.
std::optional<std::string> checkColumnsForm(std::string_view columns);

} // namespace pelkora
