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
constexpr std::size_t kReconciledWidth = 10;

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

// `reconciled` is the column of the lines reconciled before, left out
// where the table has none.
std::string tableRow(std::string_view date, std::string_view amount, std::string_view check,
                     std::string_view kind, const std::string *reconciled,
                     std::string_view description) {
  std::string row = leftIn(date, kDateWidth) + " " + rightIn(amount, kAmountWidth) + "  " +
                    leftIn(check, kCheckWidth) + " " + leftIn(kind, kKindWidth) + "  " +
                    (reconciled ? leftIn(*reconciled, kReconciledWidth) + "  " : "") +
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

const std::string kNoMark;

} // namespace

std::string statementTable(const Statement &st, const ReconciledColumn *reconciled) {
  std::string table = periodLine(st) + "\n";
  const std::string heading = "Reconciled";
  table +=
      tableRow("Date", "Amount", "Check", "Kind", reconciled ? &heading : nullptr, "Description");
  for (std::size_t i = 0; i < st.lines.size(); ++i) {
    const StatementLine &line = st.lines[i];
    const std::string *mark = nullptr;
    if (reconciled)
      mark = i < reconciled->marks.size() ? &reconciled->marks[i] : &kNoMark;
    table += tableRow(line.date, plainAmount(line.cents), line.checkNumber,
                      kindName(lineKind(line)), mark, line.description);
  }
  table += "\n";
  if (reconciled)
    for (const std::string &said : reconciled->summary)
      table += said + "\n";
  table += "Closing balance: " +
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
