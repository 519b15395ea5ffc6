#pragma once
// Helpers shared by the data-file tests: system calls that fail or kill on
// cue, and a whole directory tree read into one comparable value.

#include "register/register_data.h"
#include "system/file_ops.h"

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace pelkora::testing {

// The real calls, counted. `fault` is asked before each call whether it
// fails (it returns the error number, 0 to let the call run); with
// `killAfterCall` set, the process kills itself with SIGKILL right after that
// call (counted from 1) has done its work.
class ScriptedOps : public FileOps {
public:
  std::function<int(std::string_view op, int call)> fault;
  int killAfterCall = 0;
  // Counts the flushes (fsync, fdatasync, syncfs) and may fail them, but
  // flushes nothing: for trials that look at what a failure leaves, where
  // durability is the crash tests' matter.
  bool skipSync = false;
  int calls = 0;
  // One entry per call: the operation's name, with the path for opens and
  // removals and the target for renames ("renameNoReplace .pelkora-journal").
  std::vector<std::string> log;

  int openAt(int dirFd, const char *path, int flags, mode_t mode) override {
    return run("openAt " + std::string(path),
               [&] { return FileOps::openAt(dirFd, path, flags, mode); });
  }
  int close(int fd) override {
    // A failing close has still released the descriptor.
    if (const int error = ask("close")) {
      FileOps::close(fd);
      errno = error;
      return -1;
    }
    return done(FileOps::close(fd));
  }
  ssize_t read(int fd, void *buffer, std::size_t size) override {
    return run("read", [&] { return FileOps::read(fd, buffer, size); });
  }
  ssize_t write(int fd, const void *buffer, std::size_t size) override {
    return run("write", [&] { return FileOps::write(fd, buffer, size); });
  }
  int fsync(int fd) override {
    return run("fsync", [&] { return skipSync ? 0 : FileOps::fsync(fd); });
  }
  int dataSync(int fd) override {
    return run("fdatasync", [&] { return skipSync ? 0 : FileOps::dataSync(fd); });
  }
  int syncFileSystem(int fd) override {
    return run("syncfs", [&] { return skipSync ? 0 : FileOps::syncFileSystem(fd); });
  }
  int fstat(int fd, struct stat *info) override {
    return run("fstat", [&] { return FileOps::fstat(fd, info); });
  }
  int fstatAt(int dirFd, const char *path, struct stat *info, int flags) override {
    return run("fstatAt", [&] { return FileOps::fstatAt(dirFd, path, info, flags); });
  }
  ssize_t readLinkAt(int dirFd, const char *path, char *buffer, std::size_t size) override {
    return run("readLinkAt", [&] { return FileOps::readLinkAt(dirFd, path, buffer, size); });
  }
  int renameAt(int fromDir, const char *from, int toDir, const char *to) override {
    return run("renameAt " + std::string(to),
               [&] { return FileOps::renameAt(fromDir, from, toDir, to); });
  }
  int renameNoReplace(int fromDir, const char *from, int toDir, const char *to) override {
    return run("renameNoReplace " + std::string(to),
               [&] { return FileOps::renameNoReplace(fromDir, from, toDir, to); });
  }
  int linkAt(int fromDir, const char *from, int toDir, const char *to) override {
    return run("linkAt " + std::string(to),
               [&] { return FileOps::linkAt(fromDir, from, toDir, to); });
  }
  int unlinkAt(int dirFd, const char *path, int flags) override {
    return run("unlinkAt " + std::string(path),
               [&] { return FileOps::unlinkAt(dirFd, path, flags); });
  }
  int fchmod(int fd, mode_t mode) override {
    return run("fchmod", [&] { return FileOps::fchmod(fd, mode); });
  }
  int fchmodAt(int dirFd, const char *path, mode_t mode) override {
    return run("fchmodAt " + std::string(path),
               [&] { return FileOps::fchmodAt(dirFd, path, mode); });
  }
  int inodeFlags(int fd, int *flags) override {
    return run("inodeFlags", [&] { return FileOps::inodeFlags(fd, flags); });
  }
  int fchown(int fd, uid_t owner, gid_t group) override {
    return run("fchown", [&] { return FileOps::fchown(fd, owner, group); });
  }
  int mkdirAt(int dirFd, const char *path, mode_t mode) override {
    return run("mkdirAt " + std::string(path), [&] { return FileOps::mkdirAt(dirFd, path, mode); });
  }
  int ftruncate(int fd, off_t length) override {
    return run("ftruncate", [&] { return FileOps::ftruncate(fd, length); });
  }
  int readDirectory(int dirFd, std::vector<std::string> &names) override {
    return run("readDirectory", [&] { return FileOps::readDirectory(dirFd, names); });
  }

private:
  int ask(const std::string &op) {
    ++calls;
    log.push_back(op);
    return fault ? fault(op, calls) : 0;
  }
  template <class T> T done(T result) {
    if (calls == killAfterCall)
      ::kill(::getpid(), SIGKILL);
    return result;
  }
  template <class F> auto run(const std::string &op, F real) -> decltype(real()) {
    if (const int error = ask(op)) {
      errno = error;
      return -1;
    }
    const auto result = real();
    const int savedErrno = errno;
    done(0);
    errno = savedErrno;
    return result;
  }
};

inline std::string readBytes(const std::filesystem::path &file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void writeBytes(const std::filesystem::path &file, const std::string &bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Every entry under `root` by its relative path: a file's bytes, a link's
// target. Two snapshots are equal only if no file, temporary or journal was
// added, lost or changed.
using Tree = std::map<std::string, std::string>;

inline Tree snapshot(const std::filesystem::path &root) {
  namespace fs = std::filesystem;
  Tree tree;
  for (const auto &entry : fs::recursive_directory_iterator(root)) {
    const std::string name = entry.path().lexically_relative(root).string();
    if (entry.is_symlink())
      tree[name] = "link to " + fs::read_symlink(entry.path()).string();
    else if (entry.is_regular_file())
      tree[name] = readBytes(entry.path());
  }
  return tree;
}

inline mode_t modeOf(const std::filesystem::path &file) {
  struct stat info {};
  ::stat(file.c_str(), &info);
  return info.st_mode & 07777;
}

inline std::string describeTree(const Tree &tree) {
  std::string out;
  for (const auto &[name, bytes] : tree)
    out += name + " (" + std::to_string(bytes.size()) + " bytes)\n";
  return out;
}

// A check of a register fixture: number and amount as stored.
inline void putCheck(RegisterData &reg, int slot, std::string_view number, std::string_view amount,
                     bool marked = false) {
  reg.checks[slot].number.store(number);
  reg.checks[slot].amount.store(amount);
  if (marked)
    reg.checks[slot].mark.store(std::string(1, kCheckMark));
}

} // namespace pelkora::testing
