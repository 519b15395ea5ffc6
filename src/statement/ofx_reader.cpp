#include "statement/ofx_reader.h"

#include "statement/ofx_answer.h"
#include "system/descriptor.h"
#include "text/decimal.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace pelkora {

namespace {

// Long enough for the largest file allowed on a slow machine; a parser that
// takes longer is stuck.
constexpr auto kTimeLimit = std::chrono::seconds(20);

// --- The reader -----------------------------------------------------------

#if !defined(PELKORA_OFX_HELPER) || !defined(PELKORA_OFX_HELPER_FROM_BINDIR)
#error "the build names where pelkora-ofx is installed (CMakeLists.txt)"
#endif

// The program that runs libofx, pelkora-ofx (tools/ofx/pelkora_ofx.cpp),
// found only where this build puts it, by absolute paths from the program's
// own location, never on the PATH: where the installation lays it out beside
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

// The descriptor moved to 3 or above (close-on-exec), the old one closed:
// started without a standard input or output, the program would otherwise
// get /dev/null or the pipe there, and the child's dup2 onto 0 to 3 would
// close one of them under itself. -1 when fd is, or no descriptor is free.
int aboveTheStandardThree(int fd) {
  if (fd < 0 || fd > STDERR_FILENO)
    return fd;
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  ::close(fd);
  return moved;
}

// What the reader's exit status is when it could not be started at all.
constexpr int kNotStarted = 127;

// In the forked child: the reader, its answer on descriptor 3, the standard
// descriptors on /dev/null (libofx reports to the terminal, which the
// program may be about to use), nothing else of the program's open. Only
// calls that are safe after a fork.
[[noreturn]] void startReader(const char *helper, char *const argv[], int null, int out) {
  if (null < 0 || ::dup2(null, STDIN_FILENO) < 0 || ::dup2(null, STDOUT_FILENO) < 0 ||
      ::dup2(null, STDERR_FILENO) < 0)
    ::_exit(kNotStarted);
  if (out == kOfxAnswerFd) {
    if (::fcntl(out, F_SETFD, 0) != 0)
      ::_exit(kNotStarted);
  } else if (::dup2(out, kOfxAnswerFd) < 0) {
    ::_exit(kNotStarted);
  }
  ::close_range(kOfxAnswerFd + 1, ~0U, 0);
  ::execve(helper, argv, environ);
  ::_exit(kNotStarted);
}

// --- In the parent --------------------------------------------------------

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

enum class ChildEnd { Done, Failed, TooSlow, TooMuch };

// Reads what the child sends until it closes the pipe, the time is up or it
// sends more than any statement holds; then waits for it.
ChildEnd collect(pid_t child, int in, std::string &text, int &status) {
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
  if (!hasClosingTag(bytes))
    return "it ends before its closing </OFX> tag (cut short?)";
  const std::string dtdDir = ofxDtdDirectory();
  if (dtdDir.empty())
    return "libofx's DTD files (ofx160.dtd) are missing; install libofx7";
  const std::vector<std::string> candidates = ofxHelperCandidates();
  const std::string helper = firstRunnable(candidates);
  if (helper.empty()) // named where the installation puts it
    return "the OFX reader pelkora-ofx is missing from " +
           std::filesystem::path(candidates.front()).parent_path().string() +
           " (reinstall pelkora)";
  TempCopy copy(bytes);
  if (!copy.ok())
    return "no room for a temporary copy in " + std::filesystem::temp_directory_path().string();

  // Everything the child needs is made before the fork.
  std::string name = "pelkora-ofx";
  std::string dtdArgument = dtdDir;
  std::string fileArgument = copy.path();
  char *const argv[] = {name.data(), dtdArgument.data(), fileArgument.data(), nullptr};
  const int null = aboveTheStandardThree(::open("/dev/null", O_RDWR | O_CLOEXEC));
  if (null < 0)
    return "cannot start the OFX reader";
  int pipeEnds[2];
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
    ::close(null);
    return "cannot start the OFX reader";
  }
  pipeEnds[0] = aboveTheStandardThree(pipeEnds[0]);
  pipeEnds[1] = aboveTheStandardThree(pipeEnds[1]);
  if (pipeEnds[0] < 0 || pipeEnds[1] < 0) {
    ::close(null);
    for (const int end : pipeEnds)
      if (end >= 0)
        ::close(end);
    return "cannot start the OFX reader";
  }
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(null);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    return "cannot start the OFX reader";
  }
  if (child == 0)
    startReader(helper.c_str(), argv, null, pipeEnds[1]);
  ::close(null);
  ::close(pipeEnds[1]);
  std::string text;
  int status = 0;
  const ChildEnd end = collect(child, pipeEnds[0], text, status);
  ::close(pipeEnds[0]);
  switch (end) {
  case ChildEnd::TooSlow:
    return "libofx did not finish reading it";
  case ChildEnd::TooMuch:
    return "libofx read more from it than any statement holds";
  case ChildEnd::Failed:
    if (text.empty() && WIFEXITED(status) && WEXITSTATUS(status) == kNotStarted)
      return "cannot start the OFX reader";
    return "libofx failed on it (the file is damaged)";
  case ChildEnd::Done:
    break;
  }
  if (!std::string_view(text).ends_with(kOfxAnswerEnd))
    return "libofx failed on it (the file is damaged)";

  // The reader's answer is held to its form line by line: anything else is
  // a reader from another build, not a statement to guess at.
  const std::string wrongForm = "the OFX reader " + helper + " answered in a form it should not";
  std::string_view rest(text);
  if (rest.substr(0, kOfxAnswerHeader.size()) != kOfxAnswerHeader)
    return wrongForm;
  rest.remove_prefix(kOfxAnswerHeader.size());
  std::string account;
  bool otherAccount = false;
  while (rest != kOfxAnswerEnd) {
    const auto newline = rest.find('\n');
    const std::string_view line = rest.substr(0, newline);
    rest.remove_prefix(newline + 1); // the answer ends in "E\n", so there is one
    const auto f = fields(line);
    if (f[0] == "A" && f.size() == 2 && isCleanText(f[1])) {
      if (account.empty())
        account = std::string(f[1]);
      else if (f[1] != account)
        otherAccount = true;
    } else if (f[0] == "B" && f.size() == 2 && number(f[1])) {
      if (!out.closingBalance)
        out.closingBalance = number(f[1]);
    } else if (f[0] == "T" && f.size() == 6) {
      const auto type = number(f[1]);
      const auto cents = number(f[2]);
      if (!type || !cents || *type < 0 || *type > static_cast<int>(LineType::Fee) ||
          !isDateText(f[3]) || checkDigits(f[4]) != f[4] || !isCleanText(f[5]))
        return wrongForm;
      if (out.lines.size() >= kMaxStatementLines)
        return "it has more than " + std::to_string(kMaxStatementLines) + " lines";
      out.lines.push_back({std::string(f[3]), std::string(f[5]), *cents, std::string(f[4]),
                           static_cast<LineType>(*type)});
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

} // namespace pelkora
