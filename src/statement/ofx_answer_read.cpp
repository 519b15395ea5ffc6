#include "statement/ofx_answer_read.h"

#include "register/amount.h"
#include "text/decimal.h"

#include <algorithm>
#include <utility>

namespace pelkora {

namespace {

std::vector<std::string_view> fields(std::string_view line) {
  std::vector<std::string_view> out;
  for (;;) {
    const auto tab = line.find('\t');
    out.push_back(line.substr(0, tab));
    if (tab == std::string_view::npos)
      return out;
    line.remove_prefix(tab + 1);
  }
}

std::optional<std::int64_t> number(std::string_view text) {
  if (text.size() > 18)
    return std::nullopt;
  return decimalNumber<std::int64_t>(text);
}

bool isCleanText(std::string_view text) {
  return cleanText(text) == text;
}

// Empty, or YYYY-MM-DD.
bool isDateText(std::string_view text) {
  if (text.empty())
    return true;
  if (text.size() != 10 || text[4] != '-' || text[7] != '-')
    return false;
  for (const std::size_t at : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
    if (text[at] < '0' || text[at] > '9')
      return false;
  return true;
}

std::optional<OfxAccountKind> accountKind(std::string_view text) {
  for (std::size_t i = 0; i < std::size(kOfxAccountKinds); ++i)
    if (kOfxAccountKinds[i] == text)
      return static_cast<OfxAccountKind>(i);
  return std::nullopt;
}

// The statement line of a T line's fields; nothing when they are out of
// form.
std::optional<StatementLine> transactionLine(const std::vector<std::string_view> &f) {
  const auto type = number(f[2]);
  const auto cents = number(f[3]);
  if (!type || !cents || *type < 0 || *type > static_cast<int>(LineType::Fee) ||
      !isDateText(f[4]) || checkDigits(f[5]) != f[5] || !isCleanText(f[6]) ||
      f[6].size() > kMaxLineIdBytes || !isCleanText(f[7]))
    return std::nullopt;
  return StatementLine{
      std::string(f[4]), std::string(f[7]), *cents, std::string(f[5]), static_cast<LineType>(*type),
      std::string(f[6])};
}

AnsweredAccount &accountNamed(Answered &a, std::string_view number) {
  for (AnsweredAccount &account : a.accounts)
    if (account.number == number)
      return account;
  a.accounts.push_back({std::string(number), OfxAccountKind::Bank, {}, {}});
  return a.accounts.back();
}

// The transactions of an answer as they come, each with its account's
// number.
using AnswerLines = std::vector<std::pair<std::string, AnsweredLine>>;

// One line of the answer, its fields `f`, into `out` or `lines`; false for
// one not of its form.
bool parseAnswerLine(const std::vector<std::string_view> &f, Answered &out, AnswerLines &lines) {
  if (f.size() < 2 || !isCleanText(f[1]))
    return false;
  if (f[0] == "A" && f.size() == 3 && accountKind(f[2])) {
    accountNamed(out, f[1]).kind = *accountKind(f[2]);
  } else if (f[0] == "B" && f.size() == 3 && number(f[2])) {
    ++out.balances;
    AnsweredAccount &account = accountNamed(out, f[1]);
    if (!account.balance)
      account.balance = number(f[2]);
  } else if (f[0] == "T" && f.size() == 8) {
    const auto line = transactionLine(f);
    if (!line)
      return false;
    lines.push_back({std::string(f[1]), {*line, 0, {}}});
  } else if (f[0] == "X" && f.size() == 4 && (f[2] == kOfxNoAmount || f[2] == kOfxNoDate) &&
             isCleanText(f[3])) {
    StatementLine line;
    line.description = std::string(f[3]);
    lines.push_back(
        {std::string(f[1]), {line, 0, f[2] == kOfxNoAmount ? kOfxNoAmount : kOfxNoDate}});
  } else {
    return false;
  }
  return true;
}

} // namespace

bool parseAnswer(std::string_view text, const OfxScan &scan, Answered &out) {
  if (!text.starts_with(kOfxAnswerHeader) || !text.ends_with(kOfxAnswerEnd))
    return false;
  std::string_view rest = text.substr(kOfxAnswerHeader.size());
  AnswerLines lines;
  while (rest != kOfxAnswerEnd) {
    const auto newline = rest.find('\n');
    const auto f = fields(rest.substr(0, newline));
    rest.remove_prefix(newline + 1); // the answer ends in "E\n", so there is one
    if (!parseAnswerLine(f, out, lines))
      return false;
  }
  out.transactions = lines.size();
  const bool placed = scan.transactions == lines.size();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (placed && i < scan.transactionLines.size())
      lines[i].second.fileLine = scan.transactionLines[i];
    accountNamed(out, lines[i].first).lines.push_back(std::move(lines[i].second));
  }
  return true;
}

namespace {

std::string accountList(const Answered &a) {
  std::string list;
  for (const AnsweredAccount &account : a.accounts)
    list += (list.empty() ? "" : ", ") + (account.number.empty() ? "(no number)" : account.number);
  return list;
}

// The account to read: the one chosen, or the file's only one; the refusal
// when there is none to take.
std::optional<std::string> chooseAccount(const Answered &a, std::string_view chosen,
                                         const AnsweredAccount *&out) {
  if (a.accounts.empty())
    return "it holds no statement, only the bank's sign-on (the download may have failed); "
           "download the statement again";
  if (!chosen.empty()) {
    for (const AnsweredAccount &account : a.accounts)
      if (account.number == chosen)
        out = &account;
    if (out == nullptr)
      return "it holds no account " + messageText(chosen, charsetOf(chosen), 40) + ", only " +
             accountList(a) + "; choose one of them with --account ID";
  } else if (a.accounts.size() > 1) {
    return "it holds the statements of " + std::to_string(a.accounts.size()) + " accounts (" +
           accountList(a) + "); choose one with --account ID";
  } else {
    out = &a.accounts.front();
  }
  if (out->kind == OfxAccountKind::Investment)
    return "it is an investment statement (holdings and trades), not a bank account's; "
           "download the checking account's statement";
  return std::nullopt;
}

// An amount in a message, as 150,000.00.
std::string plainCents(std::int64_t cents) {
  const std::string text = formatCents(cents < 0 ? -cents : cents);
  return text.substr(std::min(text.find_first_not_of(' '), text.size()));
}

// Where in the file a transaction is, for a refusal: its line where known,
// its description and date.
std::string placeOf(const AnsweredLine &l) {
  std::string place = l.fileLine > 0 ? "line " + std::to_string(l.fileLine) + ": " : "";
  std::string what = l.line.description.empty() ? "" : "\"" + l.line.description + "\"";
  if (!l.line.date.empty())
    what += (what.empty() ? "" : " of ") + l.line.date;
  return place + "the transaction" + (what.empty() ? "" : " " + what);
}

// The chosen account's transactions as the statement's lines; the refusal
// for one that libofx gave no amount or date, or whose amount no entry of
// the register can take.
std::optional<std::string> takeLines(const AnsweredAccount &account, Statement &out) {
  for (const AnsweredLine &l : account.lines) {
    if (!l.missing.empty())
      return placeOf(l) + " has no " + std::string(l.missing) +
             " libofx could read; download the statement again, or as CSV";
    if (l.line.cents > kLargestLineCents || l.line.cents < -kLargestLineCents)
      return placeOf(l) + " is of " + plainCents(l.line.cents) +
             ", more than an entry of the register holds (" + plainCents(kLargestLineCents) + ")";
    if (out.lines.size() >= kMaxStatementLines)
      return "it has more than " + std::to_string(kMaxStatementLines) + " lines";
    out.lines.push_back(l.line);
  }
  if (out.lines.empty())
    return "it holds no transactions libofx could read";
  return std::nullopt;
}

// Why the account has no closing balance, from what the scan saw of the
// file's ledger balances and how many libofx gave.
std::string whyNoClosingBalance(const OfxScan &scan, const Answered &a) {
  std::string why;
  if (scan.ledgerWithoutAmount)
    why = scan.ledgerWithoutAmount->empty()
              ? "its <LEDGERBAL> holds no amount"
              : "its <LEDGERBAL> holds \"" + *scan.ledgerWithoutAmount + "\", not an amount";
  else if (scan.ledgerBalances > a.balances)
    why = "libofx could not read its <LEDGERBAL> (the file is damaged around it)";
  else
    why = "it has no <LEDGERBAL>";
  return why + "; " + std::string(kGiveClosingBalance);
}

} // namespace

std::optional<std::string> statementOfAnswer(const Answered &answered, const OfxScan &scan,
                                             std::string_view account, Statement &out) {
  out = Statement{};
  const AnsweredAccount *chosen = nullptr;
  if (auto error = chooseAccount(answered, account, chosen))
    return error;
  if (auto error = takeLines(*chosen, out)) {
    out = Statement{};
    return error;
  }
  out.closingBalance = chosen->balance;
  if (out.closingBalance)
    out.closingFrom = kFromLedgerBalance;
  else
    out.noClosingBalance = whyNoClosingBalance(scan, answered);
  return std::nullopt;
}

} // namespace pelkora
