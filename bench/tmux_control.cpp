/*
 * Drives a private tmux server through a control-mode client, a child process whose stdin and
 * stdout are pipes held by this class. Commands go out through send(), and everything coming back
 * passes through readLine(), which cuts the byte stream into lines. command() and nextOutput()
 * share that stream: the first collects a reply and puts pane output it meets into early_, the
 * second drains early_ before reading on. The burst and text waits are built on nextOutput(). The
 * constructor brings up server, then client, and shutDown() undoes both.
 */
#include "tmux_control.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string_view>

extern char **environ;

namespace pelkora::bench {
namespace {

// The environment without the TMUX variables, so a run from inside tmux
// still talks to its own server only.
std::vector<std::string> cleanEnvironment() {
  std::vector<std::string> env;
  for (char **e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    if (!entry.starts_with("TMUX=") && !entry.starts_with("TMUX_PANE="))
      env.emplace_back(entry);
  }
  return env;
}

struct Spawned {
  pid_t pid = -1;
  int in = -1, out = -1;
};

// Runs argv without a shell; with pipes to its standard input and output
// when `piped`, otherwise with both on /dev/null.
Spawned spawn(std::vector<std::string> argv, bool piped) {
  // Both string vectors must be complete before pointers into them are taken, since a growing
  // vector moves its strings. They also have to outlive the posix_spawnp call.
  std::vector<std::string> env = cleanEnvironment();
  std::vector<char *> envp, argp;
  for (std::string &e : env)
    envp.push_back(e.data());
  envp.push_back(nullptr);
  for (std::string &a : argv)
    argp.push_back(a.data());
  argp.push_back(nullptr);

  int toChild[2] = {-1, -1}, fromChild[2] = {-1, -1};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (piped) {
    // Close-on-exec keeps the original pipe ends out of the started program; the dup2 copies on 0
    // and 1 don't inherit the flag. A child holding its own copy of toChild[1] would never see end
    // of input.
    if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0)
      throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  Spawned s;
  const int rc = posix_spawnp(&s.pid, argp[0], &actions, nullptr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The child's ends are closed here whether or not the start succeeded. While the parent held
  // fromChild[1], read() could never report that the client had ended.
  if (piped) {
    ::close(toChild[0]);
    ::close(fromChild[1]);
    s.in = toChild[1];
    s.out = fromChild[0];
  }
  // posix_spawnp returns the error number itself instead of setting errno.
  if (rc != 0) {
    if (piped) {
      ::close(s.in);
      ::close(s.out);
    }
    throw std::runtime_error("cannot start " + argv[0]);
  }
  return s;
}

// Reaps the child and gives its exit code, or -1 when a signal ended it, so a comparison with 0
// counts that as failure.
int waitFor(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// %output's escaping: bytes below 32 and the backslash as \ooo.
std::string decodeOutput(std::string_view data) {
  std::string out;
  for (std::size_t i = 0; i < data.size(); ++i) {
    // Three more characters must follow the backslash. For \012 the loop gives (0*8+1)*8+2 = 10, a
    // newline, and i skips the digits; a backslash without three octal digits after it is kept as
    // it is.
    if (data[i] == '\\' && i + 3 < data.size()) {
      int value = 0;
      bool octal = true;
      for (std::size_t k = 1; k <= 3; ++k) {
        const char c = data[i + k];
        if (c < '0' || c > '7')
          octal = false;
        value = value * 8 + (c - '0');
      }
      if (octal) {
        out.push_back(static_cast<char>(value));
        i += 3;
        continue;
      }
    }
    out.push_back(data[i]);
  }
  return out;
}

std::optional<PaneOutput> parseOutput(const std::string &line, Clock::time_point at) {
  constexpr std::string_view kPrefix = "%output %";
  if (!std::string_view(line).starts_with(kPrefix))
    return std::nullopt;
  // The search starts behind the prefix, so it finds the space that ends the pane number. In
  // "%output %3 a b" the data is "a b", its own space untouched.
  const std::size_t space = line.find(' ', kPrefix.size());
  if (space == std::string::npos)
    return std::nullopt;
  return PaneOutput{at, decodeOutput(std::string_view(line).substr(space + 1))};
}

} // namespace

// A single quote can't be escaped inside single quotes, so the string is closed, an escaped quote
// added and the string reopened: it's becomes 'it'\''s'.
std::string quoted(const std::string &word) {
  std::string out = "'";
  for (char c : word) {
    if (c == '\'')
      out += "'\\''";
    else
      out.push_back(c);
  }
  return out + "'";
}

bool TmuxControl::available() {
  try {
    // A missing tmux shows up either as an exception from spawn() or as a nonzero exit code; both
    // give false.
    return waitFor(spawn({"tmux", "-V"}, false).pid) == 0;
  } catch (const std::exception &) {
    return false;
  }
}

TmuxControl::TmuxControl()
    : socket_("pelkora-bench-" + std::to_string(::getpid()) + "-" +
              std::to_string(Clock::now().time_since_epoch().count())) {
  configPath_ = (std::filesystem::temp_directory_path() / (socket_ + ".conf")).string();
  try {
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before tmux reads it. With remain-on-exit the pane outlives its program and can
    // still be respawned or read.
    std::ofstream(configPath_) << "set -g status off\n"
                                  "set -s escape-time 0\n"
                                  "set -g remain-on-exit on\n"
                                  "set -g default-size 80x25\n"
                                  "set -g history-limit 100\n";
    if (runTmux({"new-session", "-d", "-s", "bench", "-x", "80", "-y", "25", "sleep", "1000000"}) !=
        0)
      throw std::runtime_error("cannot start tmux");
    const Spawned client = spawn(
        {"tmux", "-L", socket_, "-f", configPath_, "-C", "attach-session", "-t", "bench"}, true);
    client_ = client.pid;
    toClient_ = client.in;
    fromClient_ = client.out;
    command("refresh-client"); // waits until the client is attached
    // Output from before the attach was confirmed must not count as the first output of a later
    // measurement.
    early_.clear();
  } catch (...) {
    // The destructor doesn't run when a constructor throws, so a half-finished start is cleaned up
    // here.
    shutDown();
    throw;
  }
}

TmuxControl::~TmuxControl() {
  shutDown();
}

// Works from any stage of the start: descriptors and the pid are -1 until set, and go back to -1
// once released.
void TmuxControl::shutDown() {
  if (toClient_ >= 0)
    ::close(toClient_);
  toClient_ = -1;
  runTmux({"kill-server"});
  if (fromClient_ >= 0)
    ::close(fromClient_);
  fromClient_ = -1;
  if (client_ > 0) {
    ::kill(client_, SIGTERM);
    waitFor(client_);
  }
  client_ = -1;
  // tmux leaves its socket behind; it lives where tmux puts every socket.
  const char *dir = std::getenv("TMUX_TMPDIR");
  const std::string socketPath = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") +
                                 "/tmux-" + std::to_string(::getuid()) + "/" + socket_;
  std::error_code ec;
  std::filesystem::remove(configPath_, ec);
  std::filesystem::remove(socketPath, ec);
}

int TmuxControl::runTmux(std::vector<std::string> args) {
  // Every call names the private socket, so kill-server ends this server and not the user's own.
  args.insert(args.begin(), {"tmux", "-L", socket_, "-f", configPath_});
  return waitFor(spawn(args, false).pid);
}

Clock::time_point TmuxControl::send(const std::string &line) {
  const std::string text = line + "\n";
  // write() may take only part of the text, so the loop goes on from what was sent. The time
  // returned is taken after the last byte went in.
  for (std::size_t sent = 0; sent < text.size();) {
    const ssize_t n = ::write(toClient_, text.data() + sent, text.size() - sent);
    if (n < 0 && errno != EINTR)
      throw std::runtime_error("tmux's control client went away");
    if (n > 0)
      sent += static_cast<std::size_t>(n);
  }
  return Clock::now();
}

// Complete lines already in buffer_ are returned even when the deadline has passed. An unfinished
// line stays there for the next call.
std::optional<std::string> TmuxControl::readLine(Clock::time_point deadline) {
  while (true) {
    const std::size_t nl = buffer_.find('\n');
    if (nl != std::string::npos) {
      std::string line = buffer_.substr(0, nl);
      buffer_.erase(0, nl + 1);
      return line;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left < 0)
      return std::nullopt;
    pollfd in{fromClient_, POLLIN, 0};
    // The cast drops fractions of a millisecond, so one is added: with 0.4 ms left, poll waits 1
    // ms instead of returning at once.
    const int ready = ::poll(&in, 1, static_cast<int>(left) + 1);
    if (ready < 0 && errno == EINTR)
      continue;
    if (ready <= 0)
      return std::nullopt;
    char buf[65536];
    const ssize_t n = ::read(fromClient_, buf, sizeof buf);
    if (n == 0)
      throw std::runtime_error("tmux's control client ended");
    if (n > 0)
      buffer_.append(buf, static_cast<std::size_t>(n));
  }
}

std::vector<std::string> TmuxControl::command(const std::string &line) {
  send(line);
  // One deadline covers the whole reply, however many lines of pane output come in between.
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  std::vector<std::string> reply;
  bool inReply = false;
  while (auto text = readLine(deadline)) {
    if (auto output = parseOutput(*text, Clock::now())) {
      early_.push_back(std::move(*output));
    } else if (text->starts_with("%begin")) {
      inReply = true;
      reply.clear();
    } else if (text->starts_with("%end") || text->starts_with("%error")) {
      if (inReply)
        return reply;
    } else if (inReply) {
      reply.push_back(*text);
    }
  }
  throw std::runtime_error("tmux did not answer: " + line);
}

Clock::time_point TmuxControl::respawn(const std::string &directory,
                                       const std::vector<std::string> &argv) {
  std::string line = "respawn-pane -k -t bench -c " + quoted(directory);
  for (const std::string &a : argv)
    line += " " + quoted(a);
  return send(line);
}

int TmuxControl::panePid() {
  const auto reply = command("display-message -p -t bench '#{pane_pid}'");
  // An empty reply or one that doesn't start with a number gives 0.
  return reply.empty() ? 0 : std::atoi(reply.front().c_str());
}

std::optional<PaneOutput> TmuxControl::nextOutput(std::chrono::milliseconds timeout) {
  // Output set aside by command() arrived earlier, so it goes first, with the time it was read
  // then.
  if (!early_.empty()) {
    PaneOutput first = std::move(early_.front());
    early_.erase(early_.begin());
    return first;
  }
  const auto deadline = Clock::now() + timeout;
  // Lines that aren't pane output, such as replies to send(), are dropped without extending the
  // deadline.
  while (auto text = readLine(deadline))
    if (auto output = parseOutput(*text, Clock::now()))
      return output;
  return std::nullopt;
}

std::optional<TmuxControl::Burst> TmuxControl::outputUntilQuiet(std::chrono::milliseconds first,
                                                                std::chrono::milliseconds quiet) {
  auto output = nextOutput(first);
  if (!output)
    return std::nullopt;
  Burst burst{output->at, std::move(output->bytes)};
  // The quiet time starts anew after each output, so a program that keeps writing keeps this loop
  // going. With outputs at 10 and 30 ms and a quiet time of 50, it returns at about 80 with last
  // at 30.
  while (auto more = nextOutput(quiet)) {
    burst.last = more->at;
    burst.bytes += more->bytes;
  }
  return burst;
}

bool TmuxControl::outputUntilText(const std::string &text, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  // Output is gathered before searching because the text may be split: "rea" and "dy" match
  // "ready" only together. An empty text is found at once.
  std::string seen;
  while (seen.find(text) == std::string::npos) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left <= std::chrono::milliseconds(0))
      return false;
    auto output = nextOutput(left);
    if (!output)
      return false;
    seen += output->bytes;
  }
  return true;
}

Clock::time_point TmuxControl::sendKeys(const std::vector<std::string> &names) {
  std::string line = "send-keys -t bench";
  for (const std::string &n : names)
    line += " " + quoted(n);
  return send(line);
}

Clock::time_point TmuxControl::sendBytes(const std::string &bytes) {
  std::string line = "send-keys -t bench -H";
  for (const char ch : bytes) {
    // Without the unsigned step a negative char would be widened with its sign, and byte c3 would
    // print as ffffffc3, too long for hex, which holds a space, two digits and the terminator.
    const auto b = static_cast<unsigned char>(ch);
    char hex[4];
    std::snprintf(hex, sizeof hex, " %02x", b);
    line += hex;
  }
  return send(line);
}

} // namespace pelkora::bench
