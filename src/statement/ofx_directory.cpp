#include "statement/ofx_directory.h"

#include "text/decimal.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace pelkora {

namespace {

constexpr std::string_view kPrefix = "pelkora-ofx-";
// mkdtemp's six characters that make the name unique.
constexpr std::size_t kUniquePart = 6;
// How deep a directory is gone into when it is removed: libofx makes one
// file in it, and a tree deeper than this is none of the program's.
constexpr int kDeepest = 8;

bool isDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isUniquePart(std::string_view text) {
  return text.size() == kUniquePart && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
         });
}

// The run a directory's name says made it.
struct Maker {
  pid_t pid;
  std::uint64_t start;
};

// The maker of a name of exactly the directory's form (numbers as they are
// written: no sign, no leading zero, the start time 0 where a run could not
// tell its own); nothing for any other name.
std::optional<Maker> makerOf(std::string_view name) {
  if (!name.starts_with(kPrefix))
    return std::nullopt;
  name.remove_prefix(kPrefix.size());
  const std::size_t first = name.find('-');
  const std::size_t second = first == std::string_view::npos ? first : name.find('-', first + 1);
  if (second == std::string_view::npos)
    return std::nullopt;
  const std::string_view pid = name.substr(0, first);
  const std::string_view start = name.substr(first + 1, second - first - 1);
  if (!isDigits(pid) || pid[0] == '0' || !isDigits(start) ||
      (start.size() > 1 && start[0] == '0') || !isUniquePart(name.substr(second + 1)))
    return std::nullopt;
  const auto p = decimalNumber<pid_t>(pid);
  const auto s = decimalNumber<std::uint64_t>(start);
  if (!p || !s)
    return std::nullopt;
  return Maker{*p, *s};
}

// Whether the run that made a directory may still be reading: a process of
// its pid that started when it did, or one whose start the system does not
// tell.
bool mayStillRun(const Maker &maker) {
  if (const auto start = processStartTime(maker.pid))
    return *start == maker.start;
  return !(::kill(maker.pid, 0) != 0 && errno == ESRCH);
}

// The directory `name` of `dirFd` opened without following a link; none
// where that is no directory, or a link to one.
Fd directoryAt(FileOps &ops, int dirFd, const std::string &name) {
  return Fd(ops,
            ops.openAt(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0));
}

// The directory `name` of `parentFd`, open as `dirFd`, emptied and removed.
bool removeOpened(FileOps &ops, int parentFd, const std::string &name, int dirFd, int depth) {
  std::vector<std::string> names;
  bool whole = ops.readDirectory(dirFd, names) == 0;
  for (const std::string &entry : names) {
    struct stat info {};
    if (ops.fstatAt(dirFd, entry.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      whole = whole && errno == ENOENT;
      continue;
    }
    if (!S_ISDIR(info.st_mode)) {
      whole = ops.unlinkAt(dirFd, entry.c_str(), 0) == 0 && whole;
      continue;
    }
    const Fd inner = depth < kDeepest ? directoryAt(ops, dirFd, entry) : Fd();
    whole = inner.valid() && removeOpened(ops, dirFd, entry, inner.get(), depth + 1) && whole;
  }
  return whole && ops.unlinkAt(parentFd, name.c_str(), AT_REMOVEDIR) == 0;
}

// Removes from `baseFd` the directories of runs that are gone, of this user.
void removeLeftOvers(FileOps &ops, int baseFd) {
  std::vector<std::string> names;
  if (ops.readDirectory(baseFd, names) != 0)
    return;
  for (const std::string &name : names) {
    const auto maker = makerOf(name);
    if (!maker || mayStillRun(*maker))
      continue;
    const Fd dir = directoryAt(ops, baseFd, name);
    struct stat info {};
    if (dir.valid() && ops.fstat(dir.get(), &info) == 0 && info.st_uid == ::geteuid())
      removeOpened(ops, baseFd, name, dir.get(), 0);
  }
}

} // namespace

std::optional<std::uint64_t> processStartTime(pid_t pid) {
  FileOps ops;
  const std::string stat = "/proc/" + std::to_string(pid) + "/stat";
  const Fd fd(ops, ops.openAt(AT_FDCWD, stat.c_str(), O_RDONLY | O_CLOEXEC, 0));
  std::string text;
  if (!fd.valid() || !readAll(ops, fd.get(), 4096, text))
    return std::nullopt;
  // The fields after the command's name, which is in parentheses and may
  // hold blanks and parentheses itself: the state is the third, the start
  // time the twenty-second.
  std::size_t at = text.rfind(')');
  if (at == std::string::npos)
    return std::nullopt;
  ++at;
  for (int field = 3; field <= 22; ++field) {
    const std::size_t begin = text.find_first_not_of(' ', at);
    if (begin == std::string::npos)
      return std::nullopt;
    at = std::min(text.find(' ', begin), text.size());
    if (field == 22)
      return decimalNumber<std::uint64_t>(std::string_view(text).substr(begin, at - begin));
  }
  return std::nullopt;
}

bool removeDirectoryAt(FileOps &ops, int parentFd, const std::string &name) {
  const Fd dir = directoryAt(ops, parentFd, name);
  return dir.valid() && removeOpened(ops, parentFd, name, dir.get(), 0);
}

OfxDirectory::OfxDirectory(FileOps &ops, const std::string &base) : ops_(ops) {
  base_ = Fd(ops, ops.openAt(AT_FDCWD, base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
  // A directory one may write in but not list still takes the read's own.
  if (!base_.valid() && errno == EACCES)
    base_ = Fd(ops, ops.openAt(AT_FDCWD, base.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, 0));
  if (!base_.valid()) {
    error_ = errno;
    return;
  }
  removeLeftOvers(ops, base_.get());
  const pid_t self = ::getpid();
  std::string path = base + "/" + std::string(kPrefix) + std::to_string(self) + "-" +
                     std::to_string(processStartTime(self).value_or(0)) + "-XXXXXX";
  if (::mkdtemp(path.data()) == nullptr) {
    error_ = errno;
    return;
  }
  name_ = path.substr(path.rfind('/') + 1);
  path_ = std::move(path);
}

OfxDirectory::~OfxDirectory() {
  if (!name_.empty())
    removeDirectoryAt(ops_, base_.get(), name_);
}

} // namespace pelkora
