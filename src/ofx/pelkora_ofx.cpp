// pelkora-ofx: reads one OFX or QFX file through libofx for the program and
// writes what it found to descriptor 3. A program of its own for two
// reasons. libofx and the SGML parser under it, several megabytes, are then
// mapped only by a run that reads such a file, never by every start. And a
// damaged or hostile file that makes them crash or loop crashes or stalls
// only this process, which the program runs under a time limit and kills
// there (statement/ofx_child.cpp): it can neither crash nor hang the
// program with the user's register in it.
//
//   pelkora-ofx PARENT-PID DTD-DIRECTORY FILE
//
// What it writes is the answer statement/ofx_answer.h describes.
// Everything is written at the end, in one go, so a reader that stops half
// way leaves no E. Exit status 0 when all was written, 1 when not or when
// the program that started it (PARENT-PID) is gone, 2 when called wrongly.

#include "statement/ofx_answer.h"
#include "statement/statement.h"
#include "system/descriptor.h"

#include <libofx/libofx.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

using namespace pelkora;

// What the callbacks gather: the answer as it grows, and each account's
// number by the id libofx gives its transactions and statements.
struct Answer {
  std::string text;
  std::map<std::string, std::string> numbers;
};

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

OfxAccountKind accountKind(const OfxAccountData &data) {
  if (!data.account_type_valid)
    return OfxAccountKind::Bank;
  switch (data.account_type) {
  case OfxAccountData::OFX_CREDITCARD:
    return OfxAccountKind::Card;
  case OfxAccountData::OFX_INVESTMENT:
  case OfxAccountData::OFX_401K:
    return OfxAccountKind::Investment;
  default:
    return OfxAccountKind::Bank;
  }
}

// Cents of a libofx amount; nothing for one that is no number, or so large
// that it is no statement's either (which keeps it clear of the 64 bits).
std::optional<std::int64_t> centsOf(double amount) {
  if (!std::isfinite(amount) || std::fabs(amount) > 1e12)
    return std::nullopt;
  return std::llround(amount * 100.0);
}

// YYYY-MM-DD of a libofx date; nothing for a date no statement has (libofx
// makes one of year 0 from "00000000").
std::optional<std::string> dateText(std::time_t when) {
  std::tm local{};
  if (!localtime_r(&when, &local) || local.tm_year < 0 || local.tm_year > 8099)
    return std::nullopt;
  char text[16];
  if (std::strftime(text, sizeof text, "%Y-%m-%d", &local) != 10)
    return std::nullopt;
  return std::string(text);
}

// A C string from a fixed-size array libofx filled, even where it forgot the
// terminating zero.
std::string boundedText(const char *text, std::size_t size) {
  return std::string(text, std::find(text, text + size, '\0'));
}

// The account's number by libofx's id of it; the id itself for an account
// libofx announced none for.
std::string accountOf(const Answer &answer, bool valid, const char *id, std::size_t size) {
  if (!valid)
    return "";
  const std::string key = boundedText(id, size);
  const auto known = answer.numbers.find(key);
  return cleanText(known != answer.numbers.end() ? known->second : key);
}

// A text of the file as the answer carries it: cleaned, then cut to `most`
// bytes between characters, since a cut inside a UTF-8 character would make
// the program read the whole text as Windows-1252.
std::string cleanedAndCut(std::string_view text, std::size_t most) {
  std::string out = cleanText(text);
  std::size_t cut = std::min(out.size(), most);
  while (cut > 0 && cut < out.size() && (out[cut] & 0xC0) == 0x80)
    --cut;
  out.resize(cut);
  return out;
}

int onAccount(const OfxAccountData data, void *out) {
  auto &answer = *static_cast<Answer *>(out);
  std::string number;
  if (data.account_number_valid)
    number = boundedText(data.account_number, sizeof data.account_number);
  else if (data.account_id_valid)
    number = boundedText(data.account_id, sizeof data.account_id);
  if (data.account_id_valid)
    answer.numbers[boundedText(data.account_id, sizeof data.account_id)] = number;
  answer.text += "A\t" + cleanText(number) + "\t" +
                 std::string(kOfxAccountKinds[static_cast<int>(accountKind(data))]) + "\n";
  return 0;
}

int onTransaction(const OfxTransactionData data, void *out) {
  auto &answer = *static_cast<Answer *>(out);
  const std::string account =
      accountOf(answer, data.account_id_valid, data.account_id, sizeof data.account_id);
  std::string description;
  if (data.name_valid)
    description = boundedText(data.name, sizeof data.name);
  if (cleanText(description).empty() && data.memo_valid)
    description = boundedText(data.memo, sizeof data.memo);
  description = cleanedAndCut(description, 200);
  const auto cents = data.amount_valid ? centsOf(data.amount) : std::nullopt;
  // A date libofx did not find is left empty; one it made up from digits
  // that are no date is said, as a missing amount is, so the program can
  // refuse the file instead of dropping the line or showing nonsense.
  const auto date =
      data.date_posted_valid ? dateText(data.date_posted) : std::optional<std::string>("");
  if (!cents || !date) {
    answer.text += "X\t" + account + "\t" + std::string(!cents ? kOfxNoAmount : kOfxNoDate) + "\t" +
                   description + "\n";
    return 0;
  }
  const LineType type =
      data.transactiontype_valid ? lineType(data.transactiontype) : LineType::Other;
  answer.text +=
      "T\t" + account + "\t" + std::to_string(static_cast<int>(type)) + "\t" +
      std::to_string(*cents) + "\t" + *date + "\t" +
      (data.check_number_valid
           ? checkDigits(boundedText(data.check_number, sizeof data.check_number))
           : std::string()) +
      "\t" +
      (data.fi_id_valid ? cleanedAndCut(boundedText(data.fi_id, sizeof data.fi_id), kMaxLineIdBytes)
                        : std::string()) +
      "\t" + description + "\n";
  return 0;
}

int onStatement(const OfxStatementData data, void *out) {
  auto &answer = *static_cast<Answer *>(out);
  if (data.ledger_balance_valid)
    if (const auto cents = centsOf(data.ledger_balance))
      answer.text +=
          "B\t" +
          accountOf(answer, data.account_id_valid, data.account_id, sizeof data.account_id) + "\t" +
          std::to_string(*cents) + "\n";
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
  Answer answer;
  answer.text = kOfxAnswerHeader;
  LibofxContextPtr context = libofx_get_new_context();
  libofx_set_dtd_dir(context, dtdDirectory);
  ofx_set_account_cb(context, onAccount, &answer);
  ofx_set_transaction_cb(context, onTransaction, &answer);
  ofx_set_statement_cb(context, onStatement, &answer);
  libofx_proc_file(context, file, OFX);
  // The context is not freed: the process ends as soon as the answer is
  // written, and the system takes it all back at once.
  answer.text += kOfxAnswerEnd;
  return answer.text;
}

// Ends with the program that started it, however that ends (a SIGKILL
// included), so that no reader of the user's bank file is left running on
// its own. The signal is asked for first and the parent checked after:
// a parent gone between the start and the request would not send it. (It
// comes when the thread that started the reader ends; the program has
// one thread.)
bool tiedToParent(const char *parentPid) {
  char *end = nullptr;
  const long parent = std::strtol(parentPid, &end, 10);
  if (end == parentPid || *end != '\0' || parent <= 1)
    return false;
  return ::prctl(PR_SET_PDEATHSIG, SIGKILL) == 0 && ::getppid() == parent;
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 4) {
    std::fputs("usage: pelkora-ofx PARENT-PID DTD-DIRECTORY FILE (run by pelkora, not by hand)\n",
               stderr);
    return 2;
  }
  if (!tiedToParent(argv[1]))
    ::_exit(1);
  // The SGML parser allocates and frees a great deal while it reads the
  // DTD; in a process that lives for one file, memory handed back to the
  // system in between (and faulted in again) is work for nothing.
  ::mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
  ::mallopt(M_MMAP_THRESHOLD, 64 * 1024 * 1024);
  silenceLibofx();
  const std::string text = answerFor(argv[2], argv[3]);
  // Straight out once the answer is written: the SGML parser's static
  // objects are not torn down, so nothing they do at exit can turn a whole
  // answer into a failure.
  FileOps ops;
  ::_exit(writeAll(ops, kOfxAnswerFd, text) ? 0 : 1);
}
