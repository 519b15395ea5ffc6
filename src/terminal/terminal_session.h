#pragma once
// The program's hold on its terminal: the modes keys are read in, the
// signals that concern a full-screen program, the wait for input, and the
// emergency restore that gives the terminal back however the program ends.
//
// Signals never end the program from their handler, except the fatal ones
// (a crash, an abort), which restore the terminal first. A request to end
// (SIGHUP, SIGTERM, SIGINT, SIGQUIT), a request to stop (SIGTSTP), a change
// of size (SIGWINCH) and a continue (SIGCONT) are noted and wake the wait,
// so the program answers them between two keys.

#include "system/descriptor.h"

#include <csignal>
#include <cstddef>
#include <string>
#include <string_view>

namespace pelkora {

class TerminalSession {
public:
  // Reads the terminal's modes and installs the handlers; sends nothing and
  // changes no mode. Throws std::runtime_error when the modes cannot be read.
  TerminalSession();
  // Gives the modes back where they were taken, and the handlers.
  ~TerminalSession();
  TerminalSession(const TerminalSession &) = delete;
  TerminalSession &operator=(const TerminalSession &) = delete;

  // What leaving the full-screen mode sends when the program ends in an
  // emergency (a fatal signal, std::terminate, exit()).
  void setLeavingBytes(std::string_view bytes);
  // Raw input, eight bits, no echo, no flow control, CR as CR, no keys that
  // raise signals: every byte reaches the decoder. Arms the emergency
  // restore.
  void takeModes();
  // The modes as they were before takeModes; disarms the emergency restore.
  void giveModesBack();

  // Sends all of `out` and clears it. What a terminal that is gone cannot
  // take is dropped; the next read notices that it is gone. Once an end is
  // requested, nothing waits for a terminal that takes no more output.
  void send(std::string &out);

  enum class Wakeup { Input, Timeout, Signal, Gone };
  // The bytes of one read of the terminal.
  struct Input {
    char bytes[256];
    std::size_t size = 0;
    std::string_view view() const { return {bytes, size}; }
  };
  // Blocks until input comes, a signal is noted, or `timeoutMs` passes (-1:
  // no limit), and puts the input there is in `into`. Gone: the terminal is
  // gone, its input ended or cannot be read any more. Waiting makes no
  // system call of its own besides the one that blocks and the read, and
  // has no wake-up of its own.
  Wakeup wait(int timeoutMs, Input &into);

  // Each of these reports a signal that came since it was last asked, once.
  bool takeResized();
  bool takeContinued();
  bool takeStopRequest();
  // The request to end that came first (a signal number), 0 for none; it
  // stays until the program ends.
  int terminationRequest() const;

  // Whether the program may stop: not where it was started with SIGTSTP
  // ignored, which says that nothing would continue it.
  bool canStop() const { return installed_[SIGTSTP]; }
  // Stops the program's process group as the shell's suspend key would, and
  // returns once it is continued. Where no shell can continue it (an
  // orphaned process group) the stop is discarded and it returns at once.
  void stopProcessGroup();

  // The terminal's size; false where it cannot say.
  bool windowSize(int &rows, int &columns) const;

private:
  // Sets `handler` for `sig`, keeping the one before to put back.
  void install(int sig, void (*handler)(int), int flags);
  // Every handler of the session, set with every signal held.
  void installHandlers();

  struct sigaction oldActions_[NSIG] = {};
  bool installed_[NSIG] = {};
  bool modesTaken_ = false;
  // The two ends of the pipe a signal's handler wakes the wait with.
  Fd wakeRead_;
  Fd wakeWrite_;
};

} // namespace pelkora
