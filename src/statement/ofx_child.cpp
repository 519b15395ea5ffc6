#include "statement/ofx_child.h"

#include "statement/ofx_answer.h"
#include "statement/ofx_directory.h"
#include "statement/statement.h"
#include "system/descriptor.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/mman.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace pelkora {

namespace {

using Clock = std::chrono::steady_clock;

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

} // namespace

std::optional<std::string> runOfxReader(std::string_view copy, const std::string &helper,
                                        const std::string &dtdDir, const OfxReadOptions &options,
                                        std::string &text) {
  // The signals are let through only once the reader and the copies are
  // gone: these two are left in the order they were made.
  const HeldSignals signals;
  FileOps ops;
  const ReaderFiles files(copy, ops);
  if (files.error())
    return files.error();
  return runReader(helper, dtdDir, files, signals, options, text);
}

} // namespace pelkora
