#include "terminal/terminal_session.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace pelkora {

namespace {

// Signal handlers and the terminate handler can reach no object, so what
// they need lives here: the one piece of process-wide state, set up by the
// session and disarmed when it gives the terminal back.
struct SignalState {
  volatile std::sig_atomic_t armed = 0;
  volatile std::sig_atomic_t resized = 0;
  volatile std::sig_atomic_t continued = 0;
  volatile std::sig_atomic_t stopRequested = 0;
  volatile std::sig_atomic_t termination = 0;
  // The write end of the pipe a handler wakes the wait with; -1 for none.
  volatile std::sig_atomic_t wakeWrite = -1;
  int wakeRead = -1;
  termios shellModes{};
  // The terminal's strings that leave the full-screen mode, written as one.
  char leaving[512] = {};
  std::size_t leavingLength = 0;
  bool atExitInstalled = false;
  std::terminate_handler oldTerminate = nullptr;
};
SignalState gSignals;

// As much of the bytes as the terminal takes at once. A terminal that takes
// no more output (a frozen window, a stalled connection) would hold a plain
// write for ever, and with it an end the program was asked for. The file
// is made non-blocking for this one write only, since the shell shares it.
// Only async-signal-safe calls.
void writeWithoutWaiting(const char *bytes, std::size_t length) {
  const int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
  if (flags < 0)
    return;
  if ((flags & O_NONBLOCK) == 0)
    ::fcntl(STDOUT_FILENO, F_SETFL, flags | O_NONBLOCK);
  ssize_t ignored = ::write(STDOUT_FILENO, bytes, length);
  (void)ignored;
  if ((flags & O_NONBLOCK) == 0)
    ::fcntl(STDOUT_FILENO, F_SETFL, flags);
}

// Only async-signal-safe calls: a write and a tcsetattr.
void restoreTerminalNow() {
  if (!gSignals.armed)
    return;
  gSignals.armed = 0;
  if (gSignals.leavingLength > 0)
    writeWithoutWaiting(gSignals.leaving, gSignals.leavingLength);
  ::tcsetattr(STDIN_FILENO, TCSANOW, &gSignals.shellModes);
}

void wakeTheWait() {
  const int saved = errno;
  if (gSignals.wakeWrite >= 0) {
    ssize_t ignored = ::write(gSignals.wakeWrite, "!", 1);
    (void)ignored;
  }
  errno = saved;
}

extern "C" void onFatalSignal(int sig) {
  restoreTerminalNow();
  // The handler was reset to the default on entry: the signal now does what
  // it would have done to a program without one.
  ::raise(sig);
}

extern "C" void onTerminationRequest(int sig) {
  if (gSignals.termination == 0)
    gSignals.termination = sig;
  wakeTheWait();
}

extern "C" void onWindowChange(int) {
  gSignals.resized = 1;
  wakeTheWait();
}

extern "C" void onContinue(int) {
  gSignals.continued = 1;
  wakeTheWait();
}

extern "C" void onStopRequest(int) {
  gSignals.stopRequested = 1;
  wakeTheWait();
}

extern "C" void restoreAtExit() {
  restoreTerminalNow();
}

void onTerminate() {
  restoreTerminalNow();
  std::abort();
}

// Sent from outside to end the program: answered between two keys, so the
// program can end in order.
constexpr int kTerminationSignals[] = {SIGHUP, SIGTERM, SIGINT, SIGQUIT};

// Signals whose default does not end the program, or that cannot be caught;
// every other one is fatal and restores the terminal first.
bool endsTheProgram(int sig) {
  switch (sig) {
  case SIGKILL:
  case SIGSTOP:
  case SIGCHLD:
  case SIGCONT:
  case SIGURG:
  case SIGWINCH:
  case SIGTSTP:
  case SIGTTIN:
  case SIGTTOU:
    return false;
  default:
    return true;
  }
}

void drainWakePipe() {
  char drain[64];
  while (::read(gSignals.wakeRead, drain, sizeof drain) > 0) {
  }
}

bool isTerminationSignal(int sig) {
  return std::find(std::begin(kTerminationSignals), std::end(kTerminationSignals), sig) !=
         std::end(kTerminationSignals);
}

} // namespace

TerminalSession::TerminalSession() {
  if (::tcgetattr(STDIN_FILENO, &gSignals.shellModes) != 0)
    throw std::runtime_error("cannot read the terminal's settings");
  int fds[2];
  if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0)
    throw std::runtime_error(std::string("cannot wait for keys: ") + std::strerror(errno));
  wakeRead_ = Fd(fds[0]);
  wakeWrite_ = Fd(fds[1]);
  gSignals.wakeRead = fds[0];
  gSignals.wakeWrite = fds[1];
  gSignals.resized = 0;
  gSignals.continued = 0;
  gSignals.stopRequested = 0;
  gSignals.termination = 0;

  installHandlers();
  gSignals.oldTerminate = std::set_terminate(onTerminate);
  if (!gSignals.atExitInstalled) {
    // A run that ends through exit() rather than by leaving main still gets
    // its terminal back.
    std::atexit(restoreAtExit);
    gSignals.atExitInstalled = true;
  }
}

void TerminalSession::install(int sig, void (*handler)(int), int flags) {
  struct sigaction act {};
  act.sa_handler = handler;
  act.sa_flags = flags;
  sigemptyset(&act.sa_mask);
  if (::sigaction(sig, &act, &oldActions_[sig]) != 0)
    return;
  // A signal the program was started with ignored (nohup, a background
  // job) stays ignored; one held meanwhile is dropped with it.
  if (oldActions_[sig].sa_handler == SIG_IGN) {
    ::sigaction(sig, &oldActions_[sig], nullptr);
    return;
  }
  installed_[sig] = true;
}

void TerminalSession::installHandlers() {
  // Each handler is set with one call that also gives the one before; with
  // every signal held meanwhile, none can reach a handler that is about to
  // be taken back.
  sigset_t all, before;
  sigfillset(&all);
  ::sigprocmask(SIG_SETMASK, &all, &before);
  install(SIGWINCH, onWindowChange, SA_RESTART);
  install(SIGCONT, onContinue, SA_RESTART);
  // The keyboard cannot stop a raw terminal; a stop sent from outside is
  // carried out in order, with the terminal given back first.
  install(SIGTSTP, onStopRequest, SA_RESTART);
  // Not restarted: a write the terminal does not take ends with the
  // request, which send() then answers.
  for (int sig : kTerminationSignals)
    install(sig, onTerminationRequest, 0);
  for (int sig = 1; sig < NSIG; ++sig)
    if (endsTheProgram(sig) && !isTerminationSignal(sig))
      install(sig, onFatalSignal, static_cast<int>(SA_RESETHAND));
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

TerminalSession::~TerminalSession() {
  if (modesTaken_)
    giveModesBack();
  for (int sig = 1; sig < NSIG; ++sig)
    if (installed_[sig])
      ::sigaction(sig, &oldActions_[sig], nullptr);
  std::set_terminate(gSignals.oldTerminate);
  // The descriptors close after this, with the session's members, once no
  // handler can reach them any more.
  gSignals.wakeWrite = -1;
  gSignals.wakeRead = -1;
}

void TerminalSession::setLeavingBytes(std::string_view bytes) {
  const std::size_t length = std::min(bytes.size(), sizeof gSignals.leaving);
  gSignals.armed = 0;
  std::memcpy(gSignals.leaving, bytes.data(), length);
  gSignals.leavingLength = length;
  gSignals.armed = modesTaken_ ? 1 : 0;
}

void TerminalSession::takeModes() {
  termios modes = gSignals.shellModes;
  modes.c_iflag &=
      ~static_cast<tcflag_t>(BRKINT | PARMRK | ISTRIP | IXON | IXOFF | ICRNL | INLCR | IGNCR);
  modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ISIG | IEXTEN | ECHO | ECHONL);
  modes.c_cflag = (modes.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB)) | CS8;
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &modes);
  modesTaken_ = true;
  gSignals.armed = 1;
}

void TerminalSession::giveModesBack() {
  gSignals.armed = 0;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &gSignals.shellModes);
  modesTaken_ = false;
}

void TerminalSession::send(std::string &out) {
  std::size_t sent = 0;
  while (sent < out.size()) {
    if (gSignals.termination != 0) {
      // The run is ending: what the terminal does not take now is dropped.
      writeWithoutWaiting(out.data() + sent, out.size() - sent);
      break;
    }
    const ssize_t n = ::write(STDOUT_FILENO, out.data() + sent, out.size() - sent);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      pollfd o{STDOUT_FILENO, POLLOUT, 0};
      ::poll(&o, 1, 100);
    } else {
      break;
    }
  }
  out.clear();
}

TerminalSession::Wakeup TerminalSession::wait(int timeoutMs, Input &into) {
  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {gSignals.wakeRead, POLLIN, 0}};
  const int ready = ::poll(fds, 2, timeoutMs);
  if (ready < 0)
    return Wakeup::Signal; // interrupted: the flags say by what
  if (ready == 0)
    return Wakeup::Timeout;
  if (fds[1].revents != 0) {
    drainWakePipe();
    return Wakeup::Signal;
  }
  // Input, or the end of it (a hang-up, an error): the read tells which.
  const ssize_t n = ::read(STDIN_FILENO, into.bytes, sizeof into.bytes);
  if (n > 0) {
    into.size = static_cast<std::size_t>(n);
    return Wakeup::Input;
  }
  return n < 0 && (errno == EINTR || errno == EAGAIN) ? Wakeup::Signal : Wakeup::Gone;
}

bool TerminalSession::takeResized() {
  const bool was = gSignals.resized != 0;
  gSignals.resized = 0;
  return was;
}

bool TerminalSession::takeContinued() {
  const bool was = gSignals.continued != 0;
  gSignals.continued = 0;
  return was;
}

bool TerminalSession::takeStopRequest() {
  const bool was = gSignals.stopRequested != 0;
  gSignals.stopRequested = 0;
  return was;
}

int TerminalSession::terminationRequest() const {
  return gSignals.termination;
}

void TerminalSession::stopProcessGroup() {
  if (!canStop())
    return;
  // The stop itself with the default action; the handler comes back after.
  struct sigaction stop {
  }, ours{};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  ::sigaction(SIGTSTP, &stop, &ours);
  // The whole group, as the terminal would: a script that started the
  // program stops with it, so its shell sees the job stopped.
  ::kill(0, SIGTSTP);
  ::sigaction(SIGTSTP, &ours, nullptr);
}

bool TerminalSession::windowSize(int &rows, int &columns) const {
  winsize ws{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0)
    return false;
  rows = ws.ws_row;
  columns = ws.ws_col;
  return true;
}

} // namespace pelkora
