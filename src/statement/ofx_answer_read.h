#pragma once
// The OFX reader's answer (its form in ofx_answer.h) read into a statement:
// each line held to its form, the transactions put on the file's lines the
// scan found them on, the account chosen, and the refusals for what libofx
// gave that the register cannot take. Apart from the child that writes the
// answer (ofx_child.h), so that answers of every form can be tried without
// one.

#include "statement/ofx_answer.h"
#include "statement/ofx_scan.h"
#include "statement/statement.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelkora {

// A transaction as the answer gave it, with the line of the file it is on
// (0 where that is not known).
struct AnsweredLine {
  StatementLine line;
  int fileLine = 0;
  std::string_view missing; // for an X line: what libofx gave no usable form of
};

// One account's part of the answer.
struct AnsweredAccount {
  std::string number;
  OfxAccountKind kind = OfxAccountKind::Bank;
  std::vector<AnsweredLine> lines;
  std::optional<std::int64_t> balance;
};

struct Answered {
  std::vector<AnsweredAccount> accounts;
  int balances = 0;             // B lines, of every account
  std::size_t transactions = 0; // T and X lines, of every account
};
// The answer `text`, which begins with kOfxAnswerHeader and ends in
// kOfxAnswerEnd, in `out`, held to its form line by line: anything else is
// a reader from another build, not a statement to guess at (false). The
// transactions are put on the lines the scan found them on, where it found
// as many as libofx did.
bool parseAnswer(std::string_view text, const OfxScan &scan, Answered &out);

// The statement of the account `account` names (empty for a file of one)
// in `out`, with its ledger balance or why there is none; the reason in
// words, and `out` empty, when the answer holds no statement, several
// accounts and none chosen (or not the one chosen), an investment
// statement, no transactions, a transaction without an amount or a date or
// with one too large for the register, or more than a statement holds.
std::optional<std::string> statementOfAnswer(const Answered &answered, const OfxScan &scan,
                                             std::string_view account, Statement &out);

} // namespace pelkora
