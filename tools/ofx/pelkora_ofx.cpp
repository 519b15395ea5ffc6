// pelkora-ofx: reads one OFX or QFX file through libofx for the program and
// writes what it found to descriptor 3. A program of its own so that
// libofx and the SGML parser under it, several megabytes, are mapped only
// by the runs that read such a file, not by every start; and so that a
// damaged or hostile file can crash or hang only this process, which the
// program runs under a time limit (statement/ofx_reader.cpp).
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

} // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fputs("usage: pelkora-ofx DTD-DIRECTORY FILE (run by pelkora, not by hand)\n", stderr);
    return 2;
  }
  ofx_PARSER_msg = ofx_DEBUG_msg = ofx_DEBUG1_msg = ofx_DEBUG2_msg = ofx_DEBUG3_msg = 0;
  ofx_DEBUG4_msg = ofx_DEBUG5_msg = ofx_STATUS_msg = ofx_INFO_msg = ofx_WARNING_msg = 0;
  ofx_ERROR_msg = ofx_show_position = 0;
  std::string text(kOfxAnswerHeader);
  LibofxContextPtr context = libofx_get_new_context();
  libofx_set_dtd_dir(context, argv[1]);
  ofx_set_account_cb(context, onAccount, &text);
  ofx_set_transaction_cb(context, onTransaction, &text);
  ofx_set_statement_cb(context, onStatement, &text);
  libofx_proc_file(context, argv[2], OFX);
  libofx_free_context(context);
  text += kOfxAnswerEnd;
  // Straight out, as the reader in a forked child did: the SGML parser's
  // static objects are no business of the answer.
  FileOps ops;
  ::_exit(writeAll(ops, kOfxAnswerFd, text) ? 0 : 1);
}
