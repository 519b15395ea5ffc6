#pragma once
// The roles of a CSV file's columns and the --columns text that names
// them.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelkora::csv {

enum Role { Date, Description, Amount, Debit, Credit, Check, Balance, Type, kRoles };

// The role names of --columns, in role order.
inline constexpr std::array<std::string_view, kRoles> kRoleNames = {
    "date", "description", "amount", "debit", "credit", "check", "balance", "type"};

// role -> column index; -1 when the file has none.
using Columns = std::array<int, kRoles>;

struct Choice {
  Role role;
  std::string column; // a header name, or digits for a column number
};

// Whether a --columns column is a column number (digits, at most three).
bool isNumber(std::string_view text);

// The --columns text for a message, its control characters shown.
std::string shownChoice(std::string_view text);

// The order of day and month in the file's dates, where --columns gives
// it ("dates=day-first"); open where the file is to show it.
enum class DateOrder { Open, DayFirst, MonthFirst };

// What --columns chooses: columns by role, and the order of the dates.
struct Chosen {
  std::vector<Choice> columns;
  DateOrder order = DateOrder::Open;
};

// A --columns text into `chosen`; empty, it chooses nothing. An empty item
// (a comma too many) is refused with the rest: it may be a column left out.
std::optional<std::string> parseChoices(std::string_view text, Chosen &chosen);

// The --columns that names these columns, by number.
std::string columnsText(const Columns &columns);

} // namespace pelkora::csv
