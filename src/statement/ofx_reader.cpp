#include "statement/ofx_reader.h"

#include "statement/ofx_answer.h"
#include "system/descriptor.h"
#include "text/decimal.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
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

// --- Running it -----------------------------------------------------------

// A temporary copy of the bytes for libofx, which reads only files; removed
// when it goes out of scope.
class TempCopy {
public:
  explicit TempCopy(std::string_view bytes) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "pelkora-statement-XXXXXX").string();
    Fd fd(::mkstemp(pattern.data()));
    if (!fd.valid())
      return;
    path_ = pattern;
    FileOps ops;
    ok_ = writeAll(ops, fd.get(), bytes);
    ok_ = fd.closeNow() && ok_;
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

// The descriptor moved above the reader's answer descriptor (close-on-exec,
// the old one closed), so that setting up the reader's descriptors 0 to 3
// cannot replace it before it is handed over: started without a standard
// input or output, the program gets its pipe's ends there. None when no
// descriptor is free.
Fd aboveTheAnswerFd(Fd fd) {
  if (!fd.valid() || fd.get() > kOfxAnswerFd)
    return fd;
  return Fd(::fcntl(fd.get(), F_DUPFD_CLOEXEC, kOfxAnswerFd + 1));
}

// The reader started with the arguments and the program's environment, the
// descriptor `answer` (above 3) as its descriptor 3, its standard ones on
// /dev/null (libofx reports there, and the terminal is the program's) and
// nothing else of the program's open. Nothing when it cannot be started,
// which posix_spawn tells for a reader that cannot be run too.
std::optional<pid_t> spawnReader(const std::string &helper, std::vector<std::string> arguments,
                                 int answer) {
  std::vector<char *> argv;
  for (std::string &argument : arguments)
    argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  if (::posix_spawn_file_actions_init(&actions) != 0)
    return std::nullopt;
  pid_t child = -1;
  const bool started =
      ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDWR, 0) == 0 &&
      ::posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDOUT_FILENO) == 0 &&
      ::posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDERR_FILENO) == 0 &&
      ::posix_spawn_file_actions_adddup2(&actions, answer, kOfxAnswerFd) == 0 &&
      ::posix_spawn_file_actions_addclosefrom_np(&actions, kOfxAnswerFd + 1) == 0 &&
      ::posix_spawn(&child, helper.c_str(), &actions, nullptr, argv.data(), environ) == 0;
  ::posix_spawn_file_actions_destroy(&actions);
  if (!started)
    return std::nullopt;
  return child;
}

// The reader started as spawnReader does, on a new pipe whose read end is
// put in `in`. Only the reader keeps the write end, so the pipe closes when
// the reader does.
std::optional<pid_t> startReader(const std::string &helper, std::vector<std::string> arguments,
                                 Fd &in) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0)
    return std::nullopt;
  in = Fd(ends[0]);
  const Fd answer = aboveTheAnswerFd(Fd(ends[1]));
  if (!answer.valid())
    return std::nullopt;
  return spawnReader(helper, std::move(arguments), answer.get());
}

enum class ChildEnd { Done, Failed, TooSlow, TooMuch };

// What the reader sends until it closes the pipe (Done), the deadline
// passes, it sends more than any statement holds or the pipe fails.
ChildEnd collect(int in, Clock::time_point deadline, std::string &text) {
  char buffer[65536];
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0)
      return ChildEnd::TooSlow;
    pollfd p{in, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno != EINTR && errno != EAGAIN)
      return ChildEnd::Failed;
    if (ready <= 0)
      continue; // the deadline check ends it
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
// before it can be waited for, and a reader may close it and stay). Always
// waited for, so that no child is left behind.
int endReader(pid_t child, bool killNow, Clock::time_point deadline) {
  int status = 0;
  auto pause = std::chrono::milliseconds(1);
  while (!killNow) {
    const pid_t gone = ::waitpid(child, &status, WNOHANG);
    if (gone == child || (gone < 0 && errno != EINTR))
      return status; // exited, or already taken where SIGCHLD is ignored
    killNow = Clock::now() >= deadline;
    if (gone == 0 && !killNow) {
      std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - Clock::now()));
      pause = std::min(2 * pause, std::chrono::milliseconds(50));
    }
  }
  ::kill(child, SIGKILL);
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// The refusal for how the reader ended and what it sent; nothing for a
// whole answer.
std::optional<std::string> refusalFor(ChildEnd end, std::string_view text) {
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
  if (!text.ends_with(kOfxAnswerEnd))
    return "libofx failed on it (the file is damaged)";
  return std::nullopt;
}

constexpr const char *kCannotStart = "cannot start the OFX reader";

// The reader's whole answer for the file at `path` in `text`; the reason in
// words when it gives none.
std::optional<std::string> runReader(const std::string &helper, const std::string &dtdDir,
                                     const std::string &path, std::chrono::milliseconds timeLimit,
                                     std::string &text) {
  Fd in;
  const auto child = startReader(helper, {"pelkora-ofx", dtdDir, path}, in);
  if (!child)
    return kCannotStart;
  const auto deadline = Clock::now() + timeLimit;
  ChildEnd end = collect(in.get(), deadline, text);
  in.closeNow();
  const int status = endReader(*child, end != ChildEnd::Done, deadline);
  if (end == ChildEnd::Done && (!WIFEXITED(status) || WEXITSTATUS(status) != 0))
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

// Whether the bytes hold the tag that closes the file, in any case. libofx
// reads a file cut short (a download broken off) as far as it goes without
// a word, which would pass for a month with fewer lines.
bool hasClosingTag(std::string_view bytes) {
  constexpr std::string_view kClosing = "</ofx>";
  const auto matches = [&](std::size_t at) {
    for (std::size_t i = 0; i < kClosing.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(bytes[at + i])) != kClosing[i])
        return false;
    return true;
  };
  for (std::size_t at = bytes.find("</"); at != std::string_view::npos;
       at = bytes.find("</", at + 2))
    if (at + kClosing.size() <= bytes.size() && matches(at))
      return true;
  return false;
}

// The statement line of a T line's fields; nothing when they are out of
// form.
std::optional<StatementLine> transactionLine(const std::vector<std::string_view> &f) {
  const auto type = number(f[1]);
  const auto cents = number(f[2]);
  if (!type || !cents || *type < 0 || *type > static_cast<int>(LineType::Fee) ||
      !isDateText(f[3]) || checkDigits(f[4]) != f[4] || !isCleanText(f[5]))
    return std::nullopt;
  return StatementLine{std::string(f[3]), std::string(f[5]), *cents, std::string(f[4]),
                       static_cast<LineType>(*type)};
}

// The statement in an answer that ends in E. The answer is held to its form
// line by line: anything else is a reader from another build, not a
// statement to guess at.
std::optional<std::string> parseAnswer(std::string_view rest, const std::string &helper,
                                       Statement &out) {
  const std::string wrongForm = "the OFX reader " + helper + " answered in a form it should not";
  if (rest.substr(0, kOfxAnswerHeader.size()) != kOfxAnswerHeader)
    return wrongForm;
  rest.remove_prefix(kOfxAnswerHeader.size());
  std::string account;
  bool otherAccount = false;
  while (rest != kOfxAnswerEnd) {
    const auto newline = rest.find('\n');
    const auto f = fields(rest.substr(0, newline));
    rest.remove_prefix(newline + 1); // the answer ends in "E\n", so there is one
    if (f[0] == "A" && f.size() == 2 && isCleanText(f[1])) {
      if (account.empty())
        account = std::string(f[1]);
      else if (f[1] != account)
        otherAccount = true;
    } else if (f[0] == "B" && f.size() == 2 && number(f[1])) {
      if (!out.closingBalance)
        out.closingBalance = number(f[1]);
    } else if (f[0] == "T" && f.size() == 6) {
      const auto line = transactionLine(f);
      if (!line)
        return wrongForm;
      if (out.lines.size() >= kMaxStatementLines)
        return "it has more than " + std::to_string(kMaxStatementLines) + " lines";
      out.lines.push_back(*line);
    } else {
      return wrongForm;
    }
  }
  if (otherAccount)
    return "it holds the statements of more than one account";
  if (out.lines.empty())
    return "it holds no transactions libofx could read";
  return std::nullopt;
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

std::optional<std::string> readOfxStatement(std::string_view bytes, Statement &out,
                                            std::chrono::milliseconds timeLimit) {
  out = Statement{};
  if (!hasClosingTag(bytes))
    return "it ends before its closing </OFX> tag (cut short?)";
  const std::string dtdDir = ofxDtdDirectory();
  if (dtdDir.empty())
    return "libofx's DTD files (ofx160.dtd) are missing; install libofx7";
  std::string helper;
  if (auto error = findReader(helper))
    return error;
  TempCopy copy(bytes);
  if (!copy.ok())
    return "no room for a temporary copy in " + std::filesystem::temp_directory_path().string();
  std::string answer;
  if (auto error = runReader(helper, dtdDir, copy.path(), timeLimit, answer))
    return error;
  return parseAnswer(answer, helper, out);
}

} // namespace pelkora
