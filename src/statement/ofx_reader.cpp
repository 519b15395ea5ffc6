#include "statement/ofx_reader.h"

#include <libofx/libofx.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace pelkora {

namespace {

// Long enough for the largest file allowed on a slow machine; a parser that
// takes longer is stuck.
constexpr auto kTimeLimit = std::chrono::seconds(20);

// --- In the child ---------------------------------------------------------

// What the child hands back, one line each, fields parted by tabs:
//   A <account>                       an account's statement begins
//   T <type> <cents> <date> <check> <description>
//   B <cents>                         a ledger balance
//   E                                 the end: everything was sent
struct ChildOutput {
  std::string text;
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
  auto &o = *static_cast<ChildOutput *>(out);
  o.text += "A\t" +
            cleanText(data.account_id_valid ? boundedText(data.account_id, sizeof data.account_id)
                                            : std::string()) +
            "\n";
  return 0;
}

int onTransaction(const OfxTransactionData data, void *out) {
  auto &o = *static_cast<ChildOutput *>(out);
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
  o.text += "T\t" + std::to_string(static_cast<int>(type)) + "\t" + std::to_string(*cents) +
            "\t" + (data.date_posted_valid ? dateText(data.date_posted) : std::string()) + "\t" +
            (data.check_number_valid
                 ? checkDigits(boundedText(data.check_number, sizeof data.check_number))
                 : std::string()) +
            "\t" + cleanText(description.substr(0, 200)) + "\n";
  return 0;
}

int onStatement(const OfxStatementData data, void *out) {
  auto &o = *static_cast<ChildOutput *>(out);
  if (data.ledger_balance_valid)
    if (const auto cents = centsOf(data.ledger_balance))
      o.text += "B\t" + std::to_string(*cents) + "\n";
  return 0;
}

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

[[noreturn]] void runChild(const std::string &path, const std::string &dtdDir, int out) {
  // libofx reports to the terminal, which the program may be about to use.
  const int null = ::open("/dev/null", O_RDWR);
  if (null >= 0) {
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
  }
  ofx_PARSER_msg = ofx_DEBUG_msg = ofx_DEBUG1_msg = ofx_DEBUG2_msg = ofx_DEBUG3_msg = 0;
  ofx_DEBUG4_msg = ofx_DEBUG5_msg = ofx_STATUS_msg = ofx_INFO_msg = ofx_WARNING_msg = 0;
  ofx_ERROR_msg = ofx_show_position = 0;
  ChildOutput output;
  LibofxContextPtr context = libofx_get_new_context();
  libofx_set_dtd_dir(context, dtdDir.c_str());
  ofx_set_account_cb(context, onAccount, &output);
  ofx_set_transaction_cb(context, onTransaction, &output);
  ofx_set_statement_cb(context, onStatement, &output);
  libofx_proc_file(context, path.c_str(), OFX);
  libofx_free_context(context);
  output.text += "E\n";
  ::_exit(writeAll(out, output.text) ? 0 : 1);
}

// --- In the parent --------------------------------------------------------

// A temporary copy of the bytes for libofx, which reads only files; removed
// when it goes out of scope.
class TempCopy {
public:
  explicit TempCopy(std::string_view bytes) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "pelkora-statement-XXXXXX").string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
      return;
    path_ = pattern;
    ok_ = writeAll(fd, bytes);
    ok_ = ::close(fd) == 0 && ok_;
  }
  ~TempCopy() {
    if (!path_.empty())
      ::unlink(path_.c_str());
  }
  TempCopy(const TempCopy &) = delete;
  TempCopy &operator=(const TempCopy &) = delete;
  bool ok() const { return ok_; }
  const std::string &path() const { return path_; }

private:
  std::string path_;
  bool ok_ = false;
};

enum class ChildEnd { Done, Failed, TooSlow, TooMuch };

// Reads what the child sends until it closes the pipe, the time is up or it
// sends more than any statement holds; then waits for it.
ChildEnd collect(pid_t child, int in, std::string &text) {
  const auto deadline = std::chrono::steady_clock::now() + kTimeLimit;
  ChildEnd end = ChildEnd::Done;
  char buffer[65536];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      end = ChildEnd::TooSlow;
      break;
    }
    pollfd p{in, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR)
      continue;
    if (ready <= 0)
      continue; // the deadline check ends it
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    text.append(buffer, static_cast<std::size_t>(n));
    if (text.size() > 2 * kMaxStatementBytes) {
      end = ChildEnd::TooMuch;
      break;
    }
  }
  if (end != ChildEnd::Done)
    ::kill(child, SIGKILL);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (end == ChildEnd::Done && (!WIFEXITED(status) || WEXITSTATUS(status) != 0))
    end = ChildEnd::Failed;
  return end;
}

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
  if (text.empty() || text.size() > 18)
    return std::nullopt;
  std::size_t at = text[0] == '-' ? 1 : 0;
  if (at == text.size())
    return std::nullopt;
  std::int64_t value = 0;
  for (; at < text.size(); ++at) {
    if (text[at] < '0' || text[at] > '9')
      return std::nullopt;
    value = value * 10 + (text[at] - '0');
  }
  return text[0] == '-' ? -value : value;
}

} // namespace

bool looksLikeOfx(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
    bytes.remove_prefix(3);
  const auto start = bytes.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos)
    return false;
  const std::string_view head = bytes.substr(start, 1024);
  return head.rfind("OFXHEADER", 0) == 0 || head.rfind("<?xml", 0) == 0 ||
         head.rfind("<?XML", 0) == 0 || head.rfind("<OFX>", 0) == 0 ||
         head.find("<OFX>") != std::string_view::npos;
}

std::string ofxDtdDirectory() {
  std::vector<std::string> candidates;
#ifdef PELKORA_OFX_DTD_DIR
  candidates.emplace_back(PELKORA_OFX_DTD_DIR);
#endif
  if (const char *named = std::getenv("OFX_DTD_PATH"))
    candidates.emplace_back(named);
  for (const char *dir :
       {"/usr/share/libofx7/libofx/dtd", "/usr/share/libofx/dtd", "/usr/local/share/libofx/dtd"})
    candidates.emplace_back(dir);
  for (std::string dir : candidates) {
    if (dir.empty())
      continue;
    if (dir.back() != '/')
      dir.push_back('/');
    std::error_code ec;
    if (std::filesystem::is_regular_file(dir + "ofx160.dtd", ec) &&
        std::filesystem::is_regular_file(dir + "ofx201.dtd", ec))
      return dir;
  }
  return "";
}

std::optional<std::string> readOfxStatement(std::string_view bytes, Statement &out) {
  out = Statement{};
  const std::string dtdDir = ofxDtdDirectory();
  if (dtdDir.empty())
    return "libofx's DTD files (ofx160.dtd) are missing; install libofx7";
  TempCopy copy(bytes);
  if (!copy.ok())
    return "no room for a temporary copy in " + std::filesystem::temp_directory_path().string();

  int pipeEnds[2];
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
    return "cannot start the OFX reader";
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    return "cannot start the OFX reader";
  }
  if (child == 0) {
    ::close(pipeEnds[0]);
    runChild(copy.path(), dtdDir, pipeEnds[1]);
  }
  ::close(pipeEnds[1]);
  std::string text;
  const ChildEnd end = collect(child, pipeEnds[0], text);
  ::close(pipeEnds[0]);
  switch (end) {
  case ChildEnd::TooSlow:
    return "libofx did not finish reading it";
  case ChildEnd::TooMuch:
    return "libofx read more from it than any statement holds";
  case ChildEnd::Failed:
    return "libofx failed on it (the file is damaged)";
  case ChildEnd::Done:
    break;
  }
  if (text.size() < 2 || text.compare(text.size() - 2, 2, "E\n") != 0)
    return "libofx failed on it (the file is damaged)";

  std::string account;
  bool otherAccount = false;
  std::string_view rest(text);
  while (!rest.empty()) {
    const auto newline = rest.find('\n');
    const std::string_view line = rest.substr(0, newline);
    rest.remove_prefix(newline == std::string_view::npos ? rest.size() : newline + 1);
    const auto f = fields(line);
    if (f[0] == "A" && f.size() == 2) {
      if (account.empty())
        account = std::string(f[1]);
      else if (f[1] != account)
        otherAccount = true;
    } else if (f[0] == "B" && f.size() == 2) {
      if (!out.closingBalance)
        out.closingBalance = number(f[1]);
    } else if (f[0] == "T" && f.size() == 6) {
      const auto type = number(f[1]);
      const auto cents = number(f[2]);
      if (!type || !cents || *type < 0 || *type > static_cast<int>(LineType::Fee))
        continue;
      if (out.lines.size() >= kMaxStatementLines)
        return "it has more than " + std::to_string(kMaxStatementLines) + " lines";
      out.lines.push_back({std::string(f[3]), std::string(f[5]), *cents, std::string(f[4]),
                           static_cast<LineType>(*type)});
    }
  }
  if (otherAccount)
    return "it holds the statements of more than one account";
  if (out.lines.empty())
    return "it holds no transactions libofx could read";
  return std::nullopt;
}

} // namespace pelkora
