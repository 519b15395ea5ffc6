#pragma once
// A tmux server of its own (private socket, 80x25, escape-time 0) and a
// control-mode client on it: commands go in as lines, and every byte a pane
// writes comes back as an %output line the moment tmux reads it, with the
// time it arrived. That gives start-up and response times without polling
// the screen.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace pelkora::bench {

using Clock = std::chrono::steady_clock;

struct PaneOutput {
  Clock::time_point at;
  std::string bytes; // decoded
};

class TmuxControl {
public:
  // Starts the server with one 80x25 window running `sleep`, and attaches.
  // Throws std::runtime_error when tmux cannot be started.
  TmuxControl();
  ~TmuxControl();
  TmuxControl(const TmuxControl &) = delete;
  TmuxControl &operator=(const TmuxControl &) = delete;

  // Sends one command line; returns the time it was written. Its reply is
  // read by reply() or skipped by the output readers.
  Clock::time_point send(const std::string &command);
  // Sends a command and returns its reply lines (between %begin and %end).
  std::vector<std::string> command(const std::string &command);

  // Replaces the program in the pane (killing the one before) with argv,
  // started in `directory` without a shell; returns when the command went in.
  Clock::time_point respawn(const std::string &directory, const std::vector<std::string> &argv);
  // The process id of the pane's program.
  int panePid();

  // The next output of the pane, or nothing once `timeout` passes.
  std::optional<PaneOutput> nextOutput(std::chrono::milliseconds timeout);
  // Reads output until none has come for `quiet`; the time of the last
  // output and all bytes, or nothing when no output came within `first`.
  struct Burst {
    Clock::time_point last;
    std::string bytes;
  };
  std::optional<Burst> outputUntilQuiet(std::chrono::milliseconds first,
                                        std::chrono::milliseconds quiet);
  // Reads output until `text` has come, or false once `limit` has passed.
  // A program started on a busy machine can pause between its first bytes
  // and the rest longer than any silence a burst would wait for.
  bool outputUntilText(const std::string &text, std::chrono::milliseconds limit);

  // Keys by tmux name ("Down", "C-F1", "7"), or the exact bytes.
  Clock::time_point sendKeys(const std::vector<std::string> &names);
  Clock::time_point sendBytes(const std::string &bytes);

  static bool available();

private:
  std::optional<std::string> readLine(Clock::time_point deadline);
  // Ends the client and the server and removes what they left behind.
  void shutDown();
  // Runs tmux with the socket and config; no shell.
  int runTmux(std::vector<std::string> args);

  std::string socket_;
  std::string configPath_;
  pid_t client_ = -1;
  int toClient_ = -1;
  int fromClient_ = -1;
  std::string buffer_;
  std::vector<PaneOutput> early_; // output read while waiting for a reply
};

// "a b" -> 'a b', for tmux's command parser.
std::string quoted(const std::string &word);

} // namespace pelkora::bench
