// The OFX reader pelkora-ofx as a process beside the real program: it dies
// with the program however that ends, a request to end during a long read
// leaves no copy of the user's bank data behind, and a long read is said.

#include "e2e/tmux_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace pelkora::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path kFixtures = fs::path(PELKORA_SOURCE_DIR) / "tests" / "statement" / "fixtures";

// An OFX file libofx takes minutes over (its time grows with the square of
// the nesting), so that the reader is still reading when the test acts.
void writeSlowFile(const fs::path &path) {
  std::ifstream in(kFixtures / "ofx1/november.ofx", std::ios::binary);
  std::ostringstream whole;
  whole << in.rdbuf();
  std::string bytes = whole.str();
  bytes.resize(bytes.find("<OFX>") + 5);
  for (int i = 0; i < 20000; ++i)
    bytes += "<STMTRS>";
  bytes += "</OFX>";
  std::ofstream(path, std::ios::binary) << bytes;
}

// The program started with `tmp` as its TMPDIR, its standard error on a
// pipe whose read end is put in `errors`, its output going nowhere.
pid_t startPelkora(const std::vector<std::string> &args, const fs::path &tmp, int &errors) {
  std::vector<std::string> argv = {PELKORA_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char *> argp;
  for (std::string &a : argv)
    argp.push_back(a.data());
  argp.push_back(nullptr);
  std::vector<std::string> env = {"TMPDIR=" + tmp.string(), "PATH=/usr/bin:/bin"};
  std::vector<char *> envp;
  for (std::string &e : env)
    envp.push_back(e.data());
  envp.push_back(nullptr);
  int ends[2];
  EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  ::posix_spawn_file_actions_adddup2(&actions, ends[1], 2);
  pid_t pid = -1;
  EXPECT_EQ(::posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data()), 0);
  ::posix_spawn_file_actions_destroy(&actions);
  ::close(ends[1]);
  errors = ends[0];
  return pid;
}

// The child of `parent` (the reader), once there is one; -1 after five
// seconds without.
pid_t childOf(pid_t parent) {
  const auto until = std::chrono::steady_clock::now() + 5s;
  while (std::chrono::steady_clock::now() < until) {
    for (const auto &entry : fs::directory_iterator("/proc")) {
      const std::string name = entry.path().filename().string();
      if (name.find_first_not_of("0123456789") != std::string::npos)
        continue;
      std::ifstream stat(entry.path() / "stat");
      std::string line;
      std::getline(stat, line);
      const auto close = line.rfind(')');
      if (close == std::string::npos)
        continue;
      std::istringstream rest(line.substr(close + 2));
      char state = 0;
      pid_t ppid = 0;
      rest >> state >> ppid;
      if (ppid == parent)
        return std::stoi(name);
    }
    std::this_thread::sleep_for(10ms);
  }
  return -1;
}

// Everything under `dir`, as paths relative to it.
std::vector<std::string> contentsOf(const fs::path &dir) {
  std::vector<std::string> out;
  for (const auto &entry : fs::recursive_directory_iterator(dir))
    out.push_back(fs::relative(entry.path(), dir).string());
  return out;
}

// What the pipe brings until `text` is among it or five seconds pass.
std::string readUntil(int fd, std::string_view text) {
  std::string got;
  const auto until = std::chrono::steady_clock::now() + 5s;
  while (got.find(text) == std::string::npos && std::chrono::steady_clock::now() < until) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0)
      continue;
    char buffer[512];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0)
      break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

// The wait status of `pid`, a child of this process, once it ends; nothing
// after five seconds.
std::optional<int> waitFor(pid_t pid) {
  const auto until = std::chrono::steady_clock::now() + 5s;
  while (std::chrono::steady_clock::now() < until) {
    int status = 0;
    const pid_t gone = ::waitpid(pid, &status, WNOHANG);
    if (gone == pid)
      return status;
    if (gone < 0)
      return std::nullopt;
    std::this_thread::sleep_for(5ms);
  }
  return std::nullopt;
}

// Killed outright during the read, the program cannot clean up; its reader
// does not outlive it, and the next read removes the directory with
// libofx's copy that it left. This process takes in the orphaned reader (a
// subreaper), so it can see how it ended.
TEST(OfxReaderE2eTest, TheReaderDiesWithTheProgramAndTheNextReadRemovesWhatItLeft) {
  ScratchDir dir;
  fs::create_directory(dir.path() / "tmp");
  writeSlowFile(dir.path() / "slow.ofx");
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  int errors = -1;
  const pid_t pelkora = startPelkora(
      {"--statement", (dir.path() / "slow.ofx").string(), (dir.path() / "acct").string()},
      dir.path() / "tmp", errors);
  const pid_t reader = childOf(pelkora);
  ASSERT_GT(reader, 0);
  // Once libofx's copy is made.
  readUntil(errors, "\n");
  ::kill(pelkora, SIGKILL);
  EXPECT_TRUE(waitFor(pelkora));
  const auto status = waitFor(reader);
  ::prctl(PR_SET_CHILD_SUBREAPER, 0);
  ::close(errors);
  ASSERT_TRUE(status) << "the reader is still running";
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL) << *status;
  EXPECT_FALSE(fs::exists(dir.path() / "acct"));

  const std::vector<std::string> left = contentsOf(dir.path() / "tmp");
  ASSERT_EQ(left.size(), 2u);
  EXPECT_TRUE(left[0].starts_with("pelkora-ofx-" + std::to_string(pelkora) + "-")) << left[0];
  const pid_t next = startPelkora({"--read-statement", (kFixtures / "ofx1/november.ofx").string()},
                                  dir.path() / "tmp", errors);
  const auto read = waitFor(next);
  ::close(errors);
  ASSERT_TRUE(read);
  EXPECT_TRUE(WIFEXITED(*read) && WEXITSTATUS(*read) == 0) << *read;
  EXPECT_EQ(contentsOf(dir.path() / "tmp"), std::vector<std::string>{});
}

// Ctrl+C, kill and a closed terminal during a long read: the program says
// the read is going on, and at the request stops the reader, removes the
// directory libofx made its copy in (the copy there is seen first), and
// ends as the signal ends it; nothing of the account is made.
TEST(OfxReaderE2eTest, ARequestToEndDuringTheReadLeavesNothingBehind) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    ScratchDir dir;
    fs::create_directory(dir.path() / "tmp");
    writeSlowFile(dir.path() / "slow.ofx");
    int errors = -1;
    const pid_t pelkora = startPelkora(
        {"--statement", (dir.path() / "slow.ofx").string(), (dir.path() / "acct").string()},
        dir.path() / "tmp", errors);
    const pid_t reader = childOf(pelkora);
    ASSERT_GT(reader, 0);
    const std::string said = readUntil(errors, "\n");
    EXPECT_EQ(said, "pelkora: reading " + (dir.path() / "slow.ofx").string() +
                        " (a long OFX file takes a while)...\n");
    // libofx's own copy, in the program's private directory.
    const std::vector<std::string> during = contentsOf(dir.path() / "tmp");
    ASSERT_EQ(during.size(), 2u);
    EXPECT_TRUE(during[0].starts_with("pelkora-ofx-")) << during[0];
    EXPECT_NE(during[1].find("/libofxtmp"), std::string::npos) << during[1];
    ::kill(pelkora, signal);
    const auto status = waitFor(pelkora);
    ::close(errors);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == signal) << *status;
    EXPECT_EQ(contentsOf(dir.path() / "tmp"), std::vector<std::string>{});
    EXPECT_NE(::kill(reader, 0), 0) << "the reader is gone";
    EXPECT_FALSE(fs::exists(dir.path() / "acct"));
  }
}

} // namespace
} // namespace pelkora::e2e
