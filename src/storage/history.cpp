#include "storage/history.h"

#include "register/amount.h"
#include "text/decimal.h"

#include <string_view>
#include <vector>

namespace pelkora {

namespace {

using namespace std::string_view_literals;

constexpr const char *kLineEnd = "\r\n";
// Labels in a column of this width, amounts right-aligned in the next.
constexpr std::size_t kLabelWidth = 24;
constexpr std::size_t kAmountWidth = 14;

std::string stamp(const std::tm &when) {
  char text[32];
  if (std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &when) == 0)
    return "(no time)";
  return text;
}

std::string centsLine(std::string_view label, std::int64_t cents) {
  std::string line = "  ";
  line += label;
  line.resize(2 + kLabelWidth, ' ');
  const std::string amount = plainAmount(cents);
  if (amount.size() < kAmountWidth)
    line.append(kAmountWidth - amount.size(), ' ');
  return line + amount + kLineEnd;
}

std::string amountLine(std::string_view label, std::string_view display) {
  return centsLine(label, amountValue(display));
}

std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \0"sv);
  if (first == std::string_view::npos)
    return "";
  const auto last = text.find_last_not_of(" \0"sv);
  return std::string(text.substr(first, last - first + 1));
}
// A number from a damaged file may hold any byte; a line end or other
// control byte in it must not break the record's lines.
std::string oneLine(std::string text) {
  for (char &c : text)
    if (static_cast<unsigned char>(c) < 32 || c == 127)
      c = '?';
  return text;
}

// "1 check", "3 checks".
std::string counted(int count, const std::string &thing) {
  return std::to_string(count) + " " + thing + (count == 1 ? "" : "s");
}

// An amount as plainAmount writes it, and no other text: "-1,234.56".
std::optional<std::int64_t> plainAmountValue(std::string_view text) {
  std::string digits;
  for (const char c : text)
    if (c != '-' && c != ',' && c != '.')
      digits.push_back(c);
  const auto cents = decimalNumber<std::int64_t>(digits);
  if (!cents)
    return std::nullopt;
  const std::int64_t value = text.starts_with('-') ? -*cents : *cents;
  // Read back only what writes it again: no other places of the signs.
  if (plainAmount(value) != text)
    return std::nullopt;
  return value;
}

// The lines of a text, CR LF or LF ended.
std::vector<std::string_view> linesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r'))
      line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos)
      break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// What the record says of the statement file reconciled against.
std::string statementLines(const StatementNote &statement) {
  std::string lines;
  if (!statement.file.empty())
    lines += "  Statement file          " + oneLine(statement.file) + kLineEnd;
  if (statement.closingBalance)
    lines += centsLine("Bank's closing balance", *statement.closingBalance);
  if (statement.difference)
    lines += centsLine("Difference", *statement.difference);
  return lines;
}

// A line for each entry ticked, checks first; empty when none is.
std::string tickedLines(const RegisterData &reg) {
  std::string lines;
  for (int i = 0; i < reg.checkCount; ++i)
    if (isMarked(reg.checks[i].mark))
      lines += amountLine("Check " + oneLine(trimmed(reg.checks[i].number.view())),
                          reg.checks[i].amount.view());
  for (int i = 0; i < reg.atmCount; ++i)
    if (isMarked(reg.atmEntries[i].mark))
      lines += amountLine("ATM withdrawal", reg.atmEntries[i].amount.view());
  for (int i = 0; i < reg.depositCount; ++i)
    if (isMarked(reg.deposits[i].mark))
      lines += amountLine("Deposit", reg.deposits[i].amount.view());
  return lines;
}

} // namespace

std::tm localNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

std::string reconcileRecord(const RegisterData &reg, const std::tm &when,
                            const StatementNote *statement) {
  std::string record = "Reconciled " + stamp(when) + kLineEnd;
  record += amountLine("Previous balance", reg.previousBalance);
  record += amountLine("Service charge", reg.serviceCharge);
  record += amountLine("Miscellaneous charge", reg.miscellaneousCharge);
  record += amountLine("Automatic withdrawal", reg.automaticWithdrawal);
  record += amountLine("Statement balance", reg.statementBalance);
  if (statement)
    record += statementLines(*statement);
  const std::string ticked = tickedLines(reg);
  record += ticked.empty() ? std::string("  Nothing was ticked") + kLineEnd : ticked;
  return record + kLineEnd;
}

std::string undoRecord(const SetSummary &takenAway, const SetSummary &putBack,
                       const std::tm &when) {
  const auto describe = [](const SetSummary &set) {
    return "statement balance " + set.statementBalance + ", " + counted(set.checks, "check") +
           ", " + counted(set.atmEntries, "ATM withdrawal") + ", " +
           counted(set.deposits, "deposit");
  };
  return "Undone " + stamp(when) + kLineEnd + "  Taken away: " + describe(takenAway) + kLineEnd +
         "  Put back:   " + describe(putBack) + kLineEnd + kLineEnd;
}

namespace {

// The last record begins at the last line that starts one; lines.size()
// where none does.
std::size_t lastRecordStart(const std::vector<std::string_view> &lines) {
  for (std::size_t i = lines.size(); i-- > 0;)
    if (lines[i].starts_with("Reconciled ") || lines[i].starts_with("Undone "))
      return i;
  return lines.size();
}

} // namespace

std::optional<std::int64_t> lastSavedBalance(std::string_view history) {
  const std::vector<std::string_view> lines = linesOf(history);
  const std::size_t start = lastRecordStart(lines);
  if (start == lines.size())
    return std::nullopt;
  const bool undo = lines[start].starts_with("Undone ");
  const std::string_view label = undo ? "  Put back:   statement balance " : "  Statement balance";
  for (std::size_t i = start + 1; i < lines.size() && !lines[i].empty(); ++i) {
    if (!lines[i].starts_with(label))
      continue;
    std::string_view rest = lines[i].substr(label.size());
    // After an undo the counts follow, parted by ", " as a thousands
    // separator never is.
    if (undo)
      rest = rest.substr(0, rest.find(", "));
    else
      rest.remove_prefix(std::min(rest.size(), rest.find_first_not_of(' ')));
    return plainAmountValue(rest);
  }
  return std::nullopt;
}

bool lastRecordIsUndo(std::string_view history) {
  const std::vector<std::string_view> lines = linesOf(history);
  const std::size_t start = lastRecordStart(lines);
  return start < lines.size() && lines[start].starts_with("Undone ");
}

} // namespace pelkora
