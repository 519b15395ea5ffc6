#include "statement/ofx_reader.h"

#include "register/amount.h"
#include "statement/ofx_answer.h"
#include "statement/ofx_directory.h"
#include "statement/ofx_scan.h"
#include "system/descriptor.h"
#include "text/decimal.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/mman.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace pelkora {

namespace {

using Clock = std::chrono::steady_clock;

// --- Finding the reader ---------------------------------------------------

#if !defined(PELKORA_OFX_HELPER) || !defined(PELKORA_OFX_HELPER_FROM_BINDIR)
#error "the build names where pelkora-ofx is installed (CMakeLists.txt)"
#endif

// The program that runs libofx, pelkora-ofx (ofx/pelkora_ofx.cpp), found
// only where this build puts it, by absolute paths from the program's own
// location, never on the PATH: where the installation lays it out beside
// the program (PELKORA_OFX_HELPER_FROM_BINDIR, relative to the directory of
// the program's file, so a package installed under another prefix than the
// build's still finds it), the program's own directory (the build tree),
// and last the absolute path the build was configured to install it at.
std::vector<std::string> ofxHelperCandidates() {
  std::vector<std::string> candidates;
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self);
  if (n > 0 && static_cast<std::size_t>(n) < sizeof self) { // not cut short
    const std::filesystem::path dir =
        std::filesystem::path(std::string(self, static_cast<std::size_t>(n))).parent_path();
    candidates.push_back((dir / PELKORA_OFX_HELPER_FROM_BINDIR).lexically_normal().string());
    candidates.push_back((dir / "pelkora-ofx").string());
  }
  candidates.emplace_back(PELKORA_OFX_HELPER);
  return candidates;
}

// The first candidate that is an absolute path to a regular file this user
// may run; empty when none is.
std::string firstRunnable(const std::vector<std::string> &candidates) {
  for (const std::string &candidate : candidates) {
    struct stat info {};
    if (!candidate.empty() && candidate[0] == '/' && ::stat(candidate.c_str(), &info) == 0 &&
        S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return "";
}

// The reader this run can start, in `helper`; the reason in words when
// there is none, naming where the installation puts it.
std::optional<std::string> findReader(std::string &helper) {
  const std::vector<std::string> candidates = ofxHelperCandidates();
  helper = firstRunnable(candidates);
  if (!helper.empty())
    return std::nullopt;
  return "the OFX reader pelkora-ofx is missing from " +
         std::filesystem::path(candidates.front()).parent_path().string() + " (reinstall pelkora)";
}

// --- What it reads and where it writes ----------------------------------

// The descriptor the reader finds the file libofx is to read at.
constexpr int kOfxFileFd = kOfxAnswerFd + 1;

// Where libofx's copy goes: TMPDIR, or /tmp where it is unset or empty, as
// for any program's temporary files, and where it is too long for libofx's
// temporary file name in it to fit its buffer of 256 bytes. One that is no
// directory is refused when the directory cannot be made in it.
std::string temporaryBase() {
  const char *named = std::getenv("TMPDIR");
  if (named == nullptr || *named == '\0' || std::string_view(named).size() > 150)
    return "/tmp";
  return named;
}

// The copy for libofx, which reads only files, held in memory (a memfd the
// reader opens by its /dev/fd name), so that no copy of the user's bank
// data is left on disk whatever happens to the program; and the private
// directory given to the reader as its TMPDIR, where libofx makes a
// temporary copy of its own (ofx_directory.h), removed with whatever is in
// it when this goes out of scope.
class ReaderFiles {
public:
  ReaderFiles(std::string_view copy, FileOps &ops) {
    copy_ = Fd(::memfd_create("pelkora-statement", MFD_CLOEXEC));
    if (!copy_.valid() || !writeAll(ops, copy_.get(), copy)) {
      error_ = std::string("no memory for a copy of it: ") + std::strerror(errno);
      return;
    }
    const std::string base = temporaryBase();
    dir_.emplace(ops, base);
    if (dir_->error() != 0)
      error_ = "cannot make a directory for libofx's temporary copy in " +
               messageText(base, charsetOf(base), kWholeText) + ": " +
               std::strerror(dir_->error()) + "; set TMPDIR to a directory you may write in";
  }
  ReaderFiles(const ReaderFiles &) = delete;
  ReaderFiles &operator=(const ReaderFiles &) = delete;
  const std::optional<std::string> &error() const { return error_; }
  int copy() const { return copy_.get(); }
  const std::string &dir() const { return dir_->path(); }

private:
  Fd copy_;
  std::optional<OfxDirectory> dir_;
  std::optional<std::string> error_;
};

// --- The requests to end while it reads ---------------------------------

// Ctrl+C, kill, a terminal closed, Ctrl+\: held back while the reader runs
// (the terminal is not the program's yet, so nothing else answers them) and
// seen on a descriptor, so that the reader is killed and the copies removed
// first. When this goes out of scope they are let through, and one that
// came ends the program as it would have. A signal the program was started
// with ignored (nohup) stays ignored.
class HeldSignals {
public:
  HeldSignals() {
    sigemptyset(&held_);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
      struct sigaction now {};
      if (::sigaction(signal, nullptr, &now) == 0 && now.sa_handler != SIG_IGN)
        sigaddset(&held_, signal);
    }
    ::sigprocmask(SIG_BLOCK, &held_, &previous_);
    fd_ = Fd(::signalfd(-1, &held_, SFD_CLOEXEC | SFD_NONBLOCK));
  }
  ~HeldSignals() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  HeldSignals(const HeldSignals &) = delete;
  HeldSignals &operator=(const HeldSignals &) = delete;
  int fd() const { return fd_.get(); }
  // The mask the reader is started with: the program's own before.
  const sigset_t &previous() const { return previous_; }

private:
  sigset_t held_{};
  sigset_t previous_{};
  Fd fd_;
};

// --- Running it -----------------------------------------------------------

// The descriptor moved above those the reader is given (close-on-exec, the
// old one closed), so that setting up its descriptors 0 to 4 cannot replace
// it before it is handed over: started without a standard input or output,
// the program gets its pipe's ends there. None when no descriptor is free.
Fd aboveTheReadersFds(Fd fd) {
  if (!fd.valid() || fd.get() > kOfxFileFd)
    return fd;
  return Fd(::fcntl(fd.get(), F_DUPFD_CLOEXEC, kOfxFileFd + 1));
}

// The program's environment with TMPDIR naming `dir`, and the time zone
// UTC: libofx gives a date without a time (the copy's are all so) as a
// moment of that day in UTC, which the reader writes as a day of its own
// time zone.
std::vector<std::string> environmentWith(const std::string &dir) {
  std::vector<std::string> out;
  for (char **entry = environ; *entry != nullptr; ++entry)
    if (const std::string_view e(*entry); !e.starts_with("TMPDIR=") && !e.starts_with("TZ="))
      out.emplace_back(*entry);
  out.push_back("TMPDIR=" + dir);
  out.push_back("TZ=UTC");
  return out;
}

std::vector<char *> pointersTo(std::vector<std::string> &texts) {
  std::vector<char *> out;
  for (std::string &text : texts)
    out.push_back(text.data());
  out.push_back(nullptr);
  return out;
}

// What the reader is started with.
struct ReaderStart {
  std::string helper;
  std::vector<std::string> arguments;
  std::vector<std::string> environment;
  int answer; // above kOfxFileFd, becomes its descriptor 3
  int file;   // above kOfxFileFd, becomes its descriptor 4
  const sigset_t *mask;
};

// The reader started with its standard descriptors on /dev/null (libofx
// reports there, and the terminal is the program's), the answer's and the
// file's descriptors, nothing else of the program's open, and the signal
// mask the program had. Nothing when it cannot be started, which
// posix_spawn tells for a reader that cannot be run too.
std::optional<pid_t> spawnReader(ReaderStart start) {
  std::vector<char *> argv = pointersTo(start.arguments);
  std::vector<char *> envp = pointersTo(start.environment);
  posix_spawn_file_actions_t actions;
  if (::posix_spawn_file_actions_init(&actions) != 0)
    return std::nullopt;
  posix_spawnattr_t attributes;
  if (::posix_spawnattr_init(&attributes) != 0) {
    ::posix_spawn_file_actions_destroy(&actions);
    return std::nullopt;
  }
  pid_t child = -1;
  // Every signal at its default in the reader: what the program ignores for
  // itself (a write past the file-size limit) must still end a reader.
  sigset_t defaults;
  sigfillset(&defaults);
  const bool started =
      ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) ==
          0 &&
      ::posix_spawnattr_setsigmask(&attributes, start.mask) == 0 &&
      ::posix_spawnattr_setsigdefault(&attributes, &defaults) == 0 &&
      ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDWR, 0) == 0 &&
      ::posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDOUT_FILENO) == 0 &&
      ::posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDERR_FILENO) == 0 &&
      ::posix_spawn_file_actions_adddup2(&actions, start.answer, kOfxAnswerFd) == 0 &&
      ::posix_spawn_file_actions_adddup2(&actions, start.file, kOfxFileFd) == 0 &&
      ::posix_spawn_file_actions_addclosefrom_np(&actions, kOfxFileFd + 1) == 0 &&
      ::posix_spawn(&child, start.helper.c_str(), &actions, &attributes, argv.data(),
                    envp.data()) == 0;
  ::posix_spawnattr_destroy(&attributes);
  ::posix_spawn_file_actions_destroy(&actions);
  if (!started)
    return std::nullopt;
  return child;
}

enum class ChildEnd { Done, Failed, TooSlow, TooMuch, Interrupted };

// What the reader sends until it closes the pipe (Done), the deadline
// passes, it sends more than any statement holds, the pipe fails or a
// request to end comes. Once, when the read has taken `slowAt`, `onSlow`.
ChildEnd collect(int in, int signals, Clock::time_point deadline, Clock::time_point slowAt,
                 const std::function<void()> &onSlow, std::string &text) {
  char buffer[65536];
  bool told = !onSlow;
  for (;;) {
    const auto now = Clock::now();
    if (now >= deadline)
      return ChildEnd::TooSlow;
    if (!told && now >= slowAt) {
      onSlow();
      told = true;
    }
    const auto until = told ? deadline : std::min(deadline, slowAt);
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
    pollfd p[2] = {{in, POLLIN, 0}, {signals, POLLIN, 0}};
    const int ready = ::poll(p, 2, static_cast<int>(left));
    if (ready < 0 && errno != EINTR && errno != EAGAIN)
      return ChildEnd::Failed;
    if (ready <= 0)
      continue; // the deadline check ends it
    if (p[1].revents != 0)
      return ChildEnd::Interrupted;
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
      continue;
    if (n < 0)
      return ChildEnd::Failed;
    if (n == 0)
      return ChildEnd::Done;
    text.append(buffer, static_cast<std::size_t>(n));
    if (text.size() > 2 * kMaxStatementBytes)
      return ChildEnd::TooMuch;
  }
}

// The reader's wait status, once it is gone: killed at once when `killNow`,
// else given until the deadline to exit (its answer's end closes a moment
// before it can be waited for, and a reader may close it and stay), and
// killed then, or at a request to end (`interrupted` is set). Always
// waited for, so that no child is left behind. The exit is seen on a pidfd
// the moment it happens; where the system has none, by looking again
// every millisecond.
int endReader(pid_t child, bool killNow, int signals, Clock::time_point deadline,
              bool &interrupted) {
  int status = 0;
  const Fd exited(static_cast<int>(::syscall(SYS_pidfd_open, child, 0)));
  while (!killNow) {
    const pid_t gone = ::waitpid(child, &status, WNOHANG);
    if (gone == child || (gone < 0 && errno != EINTR))
      return status; // exited, or already taken where SIGCHLD is ignored
    const auto now = Clock::now();
    killNow = now >= deadline;
    if (gone != 0 || killNow)
      continue;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
    pollfd p[2] = {{signals, POLLIN, 0}, {exited.get(), POLLIN, 0}};
    if (::poll(p, exited.valid() ? 2 : 1, exited.valid() ? static_cast<int>(left) : 1) > 0 &&
        p[0].revents != 0) {
      interrupted = true;
      killNow = true;
    }
  }
  ::kill(child, SIGKILL);
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

constexpr const char *kReaderFailed =
    "libofx failed on it (the file is damaged); download the statement again";

// The refusal for how the reader ended and what it sent; nothing for a
// whole answer.
std::optional<std::string> refusalFor(ChildEnd end, std::string_view text) {
  switch (end) {
  case ChildEnd::TooSlow:
    return "libofx did not finish reading it in time; the file may be damaged: download it again";
  case ChildEnd::TooMuch:
    return "libofx read more from it than any statement holds; the file may be damaged: "
           "download it again";
  case ChildEnd::Failed:
    return kReaderFailed;
  case ChildEnd::Interrupted:
    return "the reading of it was interrupted";
  case ChildEnd::Done:
    break;
  }
  if (!text.ends_with(kOfxAnswerEnd))
    return kReaderFailed;
  return std::nullopt;
}

constexpr const char *kCannotStart = "cannot start the OFX reader";

// The reader's whole answer for the copy in `files` in `text`; the reason
// in words when it gives none.
std::optional<std::string> runReader(const std::string &helper, const std::string &dtdDir,
                                     const ReaderFiles &files, const HeldSignals &signals,
                                     const OfxReadOptions &options, std::string &text) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0)
    return kCannotStart;
  Fd in(ends[0]);
  Fd answer = aboveTheReadersFds(Fd(ends[1]));
  const Fd file = aboveTheReadersFds(Fd(::fcntl(files.copy(), F_DUPFD_CLOEXEC, 0)));
  if (!answer.valid() || !file.valid())
    return kCannotStart;
  const auto start = Clock::now();
  const auto child = spawnReader(
      {helper,
       {"pelkora-ofx", std::to_string(::getpid()), dtdDir, "/dev/fd/" + std::to_string(kOfxFileFd)},
       environmentWith(files.dir()),
       answer.get(),
       file.get(),
       &signals.previous()});
  if (!child)
    return kCannotStart;
  // Only the reader keeps the write end, so the pipe closes when it does.
  answer.closeNow();
  const auto deadline = start + options.timeLimit;
  ChildEnd end = collect(in.get(), signals.fd(), deadline, start + options.slowAfter,
                         options.onSlowRead, text);
  in.closeNow();
  bool interrupted = false;
  const int status = endReader(*child, end != ChildEnd::Done, signals.fd(), deadline, interrupted);
  if (interrupted)
    end = ChildEnd::Interrupted;
  else if (end == ChildEnd::Done && (!WIFEXITED(status) || WEXITSTATUS(status) != 0))
    end = Clock::now() >= deadline ? ChildEnd::TooSlow : ChildEnd::Failed;
  return refusalFor(end, text);
}

// --- Its answer -----------------------------------------------------------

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

// The answer, which ends in E, held to its form line by line: anything else
// is a reader from another build, not a statement to guess at (false).
// The transactions are put on the lines the scan found them on, where it
// found as many as libofx did.
bool parseAnswer(std::string_view rest, const OfxScan &scan, Answered &out) {
  if (rest.substr(0, kOfxAnswerHeader.size()) != kOfxAnswerHeader)
    return false;
  rest.remove_prefix(kOfxAnswerHeader.size());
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

namespace {

// What the scan refuses before libofx is run.
std::optional<std::string> scanRefusal(const OfxScan &scan) {
  if (!scan.closed)
    return "it ends before its closing </OFX> tag (cut short?); download the statement again";
  if (scan.transactions > kMaxStatementLines)
    return "it holds " + std::to_string(scan.transactions) + " transactions, more than the " +
           std::to_string(kMaxStatementLines) + " a statement may have; download a shorter " +
           "period, such as a month";
  return scan.refusal;
}

// The reader run on the scan's copy, its answer in `text`; `helper` is the
// reader found.
std::optional<std::string> runOnCopy(const OfxScan &scan, const OfxReadOptions &options,
                                     std::string &helper, std::string &text) {
  const std::string dtdDir = ofxDtdDirectory();
  if (dtdDir.empty())
    return "libofx's DTD files (ofx160.dtd) are missing; install libofx7";
  if (auto error = findReader(helper))
    return error;
  // The signals are let through only once the reader and the copies are
  // gone: these two are left in the order they were made.
  const HeldSignals signals;
  FileOps ops;
  const ReaderFiles files(scan.copy, ops);
  if (files.error())
    return files.error();
  return runReader(helper, dtdDir, files, signals, options, text);
}

} // namespace

std::optional<std::string> readOfxStatement(std::string_view bytes, Statement &out,
                                            const OfxReadOptions &options) {
  out = Statement{};
  const OfxScan scan = scanOfx(bytes);
  if (auto error = scanRefusal(scan))
    return error;
  std::string helper, text;
  if (auto error = runOnCopy(scan, options, helper, text))
    return error;
  Answered answered;
  if (!parseAnswer(text, scan, answered))
    return "the OFX reader " + helper + " answered in a form it should not (reinstall pelkora)";
  const AnsweredAccount *account = nullptr;
  if (auto error = chooseAccount(answered, options.account, account))
    return error;
  if (auto error = takeLines(*account, out)) {
    out = Statement{};
    return error;
  }
  out.closingBalance = account->balance;
  if (out.closingBalance)
    out.closingFrom = kFromLedgerBalance;
  else
    out.noClosingBalance = whyNoClosingBalance(scan, answered);
  return std::nullopt;
}

} // namespace pelkora
