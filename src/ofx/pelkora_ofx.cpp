// pelkora-ofx: reads one OFX or QFX file through libofx for the program and
// writes what it found to descriptor 3. A program of its own for two
// reasons. libofx and the SGML parser under it, several megabytes, are then
// mapped only by a run that reads such a file, never by every start. And a
// damaged or hostile file that makes them crash or loop crashes or stalls
// only this process, which the program runs under a time limit and kills
// there (statement/ofx_reader.cpp): it can neither crash nor hang the
// program with the user's register in it.
//
//   pelkora-ofx DTD-DIRECTORY FILE
//
// What it writes is the answer statement/ofx_answer.h describes.
// Everything is written at the end, in one go, so a reader that stops half
// way leaves no E. Exit status 0 when all was written, 1 when not, 2 when
// called wrongly.

#include "statement/ofx_answer.h"
#include "statement/statement.h"
#include "system/descriptor.h"

#include <libofx/libofx.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

using namespace pelkora;

LineType lineType(TransactionType type) {
  switch (type) {
  case OFX_CHECK:
    return LineType::Check;
  case OFX_ATM:
  case OFX_CASH:
    return LineType::Atm;
  case OFX_DEP:
  case OFX_DIRECTDEP:
    return LineType::Deposit;
  case OFX_SRVCHG:
    return LineType::ServiceCharge;
  case OFX_FEE:
    return LineType::Fee;
  default:
    return LineType::Other;
  }
}

// Cents of a libofx amount; nothing for one no statement could hold.
std::optional<std::int64_t> centsOf(double amount) {
  if (!std::isfinite(amount) || std::fabs(amount) > 1e9)
    return std::nullopt;
  return std::llround(amount * 100.0);
}

std::string dateText(std::time_t when) {
  std::tm local{};
  if (!localtime_r(&when, &local))
    return "";
  char text[16];
  if (std::strftime(text, sizeof text, "%Y-%m-%d", &local) == 0)
    return "";
  return text;
}

// A C string from a fixed-size array libofx filled, even where it forgot the
// terminating zero.
std::string boundedText(const char *text, std::size_t size) {
  return std::string(text, std::find(text, text + size, '\0'));
}

int onAccount(const OfxAccountData data, void *out) {
  auto &text = *static_cast<std::string *>(out);
  text += "A\t" +
          cleanText(data.account_id_valid ? boundedText(data.account_id, sizeof data.account_id)
                                          : std::string()) +
          "\n";
  return 0;
}

int onTransaction(const OfxTransactionData data, void *out) {
  auto &text = *static_cast<std::string *>(out);
  const auto cents = data.amount_valid ? centsOf(data.amount) : std::nullopt;
  if (!cents)
    return 0;
  std::string description;
  if (data.name_valid)
    description = boundedText(data.name, sizeof data.name);
  if (cleanText(description).empty() && data.memo_valid)
    description = boundedText(data.memo, sizeof data.memo);
  const LineType type =
      data.transactiontype_valid ? lineType(data.transactiontype) : LineType::Other;
  text += "T\t" + std::to_string(static_cast<int>(type)) + "\t" + std::to_string(*cents) + "\t" +
          (data.date_posted_valid ? dateText(data.date_posted) : std::string()) + "\t" +
          (data.check_number_valid
               ? checkDigits(boundedText(data.check_number, sizeof data.check_number))
               : std::string()) +
          "\t" + cleanText(description.substr(0, 200)) + "\n";
  return 0;
}

int onStatement(const OfxStatementData data, void *out) {
  auto &text = *static_cast<std::string *>(out);
  if (data.ledger_balance_valid)
    if (const auto cents = centsOf(data.ledger_balance))
      text += "B\t" + std::to_string(*cents) + "\n";
  return 0;
}

// libofx reports on the standard error as it parses; with the program's
// /dev/null there, that would be work for nothing.
void silenceLibofx() {
  ofx_PARSER_msg = ofx_DEBUG_msg = ofx_DEBUG1_msg = ofx_DEBUG2_msg = ofx_DEBUG3_msg = 0;
  ofx_DEBUG4_msg = ofx_DEBUG5_msg = ofx_STATUS_msg = ofx_INFO_msg = ofx_WARNING_msg = 0;
  ofx_ERROR_msg = ofx_show_position = 0;
}

// The whole answer for the file, its header and end included.
std::string answerFor(const char *dtdDirectory, const char *file) {
  std::string text(kOfxAnswerHeader);
  LibofxContextPtr context = libofx_get_new_context();
  libofx_set_dtd_dir(context, dtdDirectory);
  ofx_set_account_cb(context, onAccount, &text);
  ofx_set_transaction_cb(context, onTransaction, &text);
  ofx_set_statement_cb(context, onStatement, &text);
  libofx_proc_file(context, file, OFX);
  libofx_free_context(context);
  text += kOfxAnswerEnd;
  return text;
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fputs("usage: pelkora-ofx DTD-DIRECTORY FILE (run by pelkora, not by hand)\n", stderr);
    return 2;
  }
  silenceLibofx();
  const std::string text = answerFor(argv[1], argv[2]);
  // Straight out once the answer is written: the SGML parser's static
  // objects are not torn down, so nothing they do at exit can turn a whole
  // answer into a failure.
  FileOps ops;
  ::_exit(writeAll(ops, kOfxAnswerFd, text) ? 0 : 1);
}
