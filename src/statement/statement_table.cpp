#include "statement/statement_table.h"

#include "register/amount.h"
#include "statement/matcher.h"

#include <algorithm>
#include <string_view>

namespace pelkora {

namespace {

// What each kind is called in the table, as the panel and the manual call
// the lists.
std::string_view kindName(LineKind kind) {
  switch (kind) {
  case LineKind::Check:
    return "check";
  case LineKind::Atm:
    return "ATM";
  case LineKind::Deposit:
    return "deposit";
  case LineKind::Charge:
    return "charge";
  case LineKind::Nothing:
    return "nothing";
  }
  return "";
}

// The columns of the table: the date, the amount set to the right of its
// column, the check number and the kind on the left of theirs, the
// description in what is left. A text wider than its column pushes the
// rest to the right rather than being cut.
constexpr std::size_t kDateWidth = 10;
constexpr std::size_t kAmountWidth = 13;
constexpr std::size_t kCheckWidth = 6;
constexpr std::size_t kKindWidth = 7;

std::string leftIn(std::string_view text, std::size_t width) {
  std::string out(text);
  if (out.size() < width)
    out.append(width - out.size(), ' ');
  return out;
}

std::string rightIn(std::string_view text, std::size_t width) {
  std::string out(text);
  if (out.size() < width)
    out.insert(0, width - out.size(), ' ');
  return out;
}

std::string tableRow(std::string_view date, std::string_view amount, std::string_view check,
                     std::string_view kind, std::string_view description) {
  std::string row = leftIn(date, kDateWidth) + " " + rightIn(amount, kAmountWidth) + "  " +
                    leftIn(check, kCheckWidth) + " " + leftIn(kind, kKindWidth) + "  " +
                    std::string(description);
  while (!row.empty() && row.back() == ' ')
    row.pop_back();
  return row + "\n";
}

std::string periodLine(const Statement &st) {
  const std::size_t count = st.lines.size();
  const std::string transactions =
      std::to_string(count) + (count == 1 ? " transaction" : " transactions");
  if (st.lines.empty())
    return "Period: none, no transactions\n";
  const auto [first, last] = std::minmax_element(
      st.lines.begin(), st.lines.end(),
      [](const StatementLine &a, const StatementLine &b) { return a.date < b.date; });
  return "Period: " + first->date + " to " + last->date + ", " + transactions + "\n";
}

std::string columnsLine(const Statement &st) {
  if (st.columns.empty())
    return "Columns: none, the file names each field\n";
  std::string line = "Columns:";
  for (const StatementColumn &c : st.columns) {
    line += (&c == &st.columns.front() ? " " : ", ") + c.role + " " + std::to_string(c.number);
    if (!c.heading.empty())
      line += " \"" + c.heading + "\"";
  }
  return line + "\n";
}

} // namespace

std::string statementTable(const Statement &st) {
  std::string table = periodLine(st) + "\n";
  table += tableRow("Date", "Amount", "Check", "Kind", "Description");
  for (const StatementLine &line : st.lines)
    table += tableRow(line.date, plainAmount(line.cents), line.checkNumber,
                      kindName(lineKind(line)), line.description);
  table += "\nClosing balance: " +
           (st.closingBalance ? plainAmount(*st.closingBalance) : std::string("none"));
  if (st.closingBalance && !st.closingFrom.empty())
    table += ", " + st.closingFrom;
  else if (!st.closingBalance && !st.noClosingBalance.empty())
    table += " (" + st.noClosingBalance + ")";
  table += "\n";
  table += columnsLine(st);
  table += "Format: " + (st.format.empty() ? std::string("OFX") : st.format) + "\n";
  for (const std::string &row : st.passedOver)
    table += "Passed over: " + row + "\n";
  return table;
}

} // namespace pelkora
