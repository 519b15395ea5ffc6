/*
 * Turns the --columns text into roles with their columns and a date order, and writes settled
 * columns back as such a text. parseChoices cuts the text at its commas and parseChoice checks the
 * items one by one against those taken before, so the first bad item ends the parse with its
 * refusal. No file is looked at here: whether a named column exists has to be settled by whoever
 * matches the choices to a header.
 */
#include "statement/csv_columns.h"

#include "statement/csv_words.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pelkora::csv {

namespace {

// The order "dates=" gives, from its value in words ("day-first").
std::optional<std::string> parseDateOrder(std::string_view value, Chosen &chosen) {
  const std::string words = normalized(value, charsetOf(value));
  // Tested before the value is read, so a second dates= is refused even where it repeats the
  // first.
  if (chosen.order != DateOrder::Open)
    return "--columns gives the order of the dates twice";
  if (words == "day first")
    chosen.order = DateOrder::DayFirst;
  else if (words == "month first")
    chosen.order = DateOrder::MonthFirst;
  else
    return "--columns: dates= is day-first or month-first, not " + shownChoice(value);
  return std::nullopt;
}

// One role=column item into `chosen`.
std::optional<std::string> parseChoice(std::string_view item, Chosen &chosen) {
  const auto equals = item.find('=');
  if (equals == std::string_view::npos)
    return "--columns wants role=column pairs, such as amount=Value, not " + shownChoice(item);
  const std::string role = normalized(item.substr(0, equals), charsetOf(item));
  // The cut is at the first '=', so a heading may itself contain one.
  const std::string column(trim(item.substr(equals + 1)));
  if (role == "dates")
    return parseDateOrder(column, chosen);
  const auto at = std::find(kRoleNames.begin(), kRoleNames.end(), role);
  if (at == kRoleNames.end())
    return "--columns knows the roles date, description, amount, debit, credit, check, "
           "balance and type, not \"" +
           role + "\"";
  // The position in kRoleNames is the Role value, so the names and the enum must keep the same
  // order.
  const Role named = static_cast<Role>(at - kRoleNames.begin());
  if (column.empty())
    return "--columns: " + role + "= names no column";
  const std::string words = normalized(column, charsetOf(column));
  if (named == Date && (words == "day first" || words == "month first"))
    return "--columns: date= names the column of the dates; their order is dates=" + column;
  // isNumber lets at most three digits through, so std::stoi cannot overflow; "00" is refused like
  // "0".
  if (isNumber(column) && std::stoi(column) == 0)
    return "--columns: " + role + "=0 names no column: columns are counted from 1";
  for (const Choice &earlier : chosen.columns) {
    if (earlier.role == named)
      return "--columns names the " + role + " column twice";
    // Two headings are compared normalized, numbers as typed. A number and a heading that mean the
    // same column pass, as that shows only with the header at hand.
    const bool same = isNumber(column) || isNumber(earlier.column)
                          ? column == earlier.column
                          : words == normalized(earlier.column, charsetOf(earlier.column));
    if (same)
      return "--columns gives the column " + shownChoice(column) + " two roles, " +
             std::string(kRoleNames[earlier.role]) + " and " + role;
  }
  chosen.columns.push_back({named, column});
  return std::nullopt;
}

} // namespace

bool isNumber(std::string_view text) {
  // Four digits or more, such as "2024", count as a heading.
  return !text.empty() && text.size() < 4 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string shownChoice(std::string_view text) {
  return "\"" + messageText(text, charsetOf(text), 40) + "\"";
}

std::optional<std::string> parseChoices(std::string_view text, Chosen &chosen) {
  // `more` says whether a comma was found, not whether text is left: "amount=3," gets a second
  // pass with an empty item and is refused.
  for (bool more = !text.empty(); more;) {
    const auto comma = text.find(',');
    const std::string_view item = trim(text.substr(0, comma));
    more = comma != std::string_view::npos;
    text = more ? text.substr(comma + 1) : std::string_view();
    if (item.empty())
      return "--columns has an empty item (a comma too many, or a column left out)";
    if (auto error = parseChoice(item, chosen))
      return error;
  }
  const auto has = [&](Role role) {
    return std::any_of(chosen.columns.begin(), chosen.columns.end(),
                       [&](const Choice &c) { return c.role == role; });
  };
  // Waits until the items are all in, as they may come in either order.
  if (has(Amount) && (has(Debit) || has(Credit)))
    return "--columns names an amount column and a debit or credit column: a file has one "
           "amount column (money out negative), or a debit and a credit column";
  return std::nullopt;
}

std::string columnsText(const Columns &columns) {
  std::string text;
  // Indexes count from 0 and --columns from 1: a date at 0 and an amount at 3 give
  // "date=1,amount=4".
  for (std::size_t role = 0; role < kRoles; ++role)
    if (columns[role] >= 0)
      text += (text.empty() ? "" : ",") + std::string(kRoleNames[role]) + "=" +
              std::to_string(columns[role] + 1);
  return text;
}

} // namespace pelkora::csv
