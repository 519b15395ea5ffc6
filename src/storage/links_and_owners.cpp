/*
 * Finds the folder and last name that a data file's name leads to, and keeps that folder open so
 * that the name can be looked up relative to it. openPlace first has the folder opened, either by
 * following links the account owns, one hop at a time in resolveOwnedLinks, or by walking down
 * from the data directory with no link allowed. It then looks at the last name itself. The Account
 * that the ownership checks compare with comes from accountOf, so that has to be called first.
 */
#include "storage/links_and_owners.h"

#include <cerrno>
#include <unistd.h>
#include <utility>

namespace pelkora {

namespace {

constexpr const char *kTempSuffix = ".pelkora-new";
constexpr int kMaxLinkHops = 40;
constexpr std::size_t kMaxLinkText = 4096;

constexpr const char *kOwnLink = "a symbolic link, which is never followed here";
constexpr const char *kForeignLink = "a link that belongs to another user, not followed";
constexpr const char *kForeignTarget = "a link to a file of another user, not followed";
constexpr const char *kForeignFolder = "a link into a folder of another user, not followed";

// The text of the link at `path`, at most kMaxLinkText bytes; errors are
// `name`'s, the file the links were followed for.
std::optional<FileError> readLinkText(int dataDir, const std::string &path, const std::string &name,
                                      FileOps &ops, std::string &out) {
  out.assign(kMaxLinkText, '\0');
  const ssize_t n = ops.readLinkAt(dataDir, path.c_str(), out.data(), out.size());
  if (n < 0)
    return systemError(name, errno);
  // readlink cuts a long text without saying so, so a full buffer can't be told from a cut one.
  // The longest text accepted is therefore 4095 bytes.
  if (static_cast<std::size_t>(n) == out.size())
    return systemError(name, ENAMETOOLONG);
  out.resize(static_cast<std::size_t>(n));
  if (out.empty())
    return systemError(name, ENOENT);
  return std::nullopt;
}

// The folder that `name` leads to opened and looked at, by the rule of
// `links`; `followed` as resolveOwnedLinks tells it.
std::optional<FileError> openPlaceFolder(int dataDir, const std::string &name, Links links,
                                         const Account &account, FileOps &ops, Place &out,
                                         bool &followed) {
  followed = false;
  if (links == Links::FollowedWhenOwned) {
    if (auto error = resolveOwnedLinks(dataDir, name, account, ops, out.where, followed))
      return error;
    out.dir = Fd(ops, ops.openAt(dataDir, out.where.dir.c_str(), kFolderFlags, 0));
    if (!out.dir.valid())
      return systemError(name, errno);
  } else {
    out.where = splitPath(name);
    // splitPath never returns an empty folder, so front() has a character to read. An absolute
    // name is refused because openOwnFolder would drop its leading slash and look below the data
    // directory instead.
    if (!isUsableName(out.where.base) || out.where.dir.front() == '/')
      return systemError(name, EINVAL);
    if (auto error = openOwnFolder(dataDir, out.where.dir, ops, out.dir))
      return error;
  }
  // Asked of the open descriptor and not of the name, so the owner checked below is that of the
  // folder really held, even if the name is changed meanwhile.
  if (ops.fstat(out.dir.get(), &out.dirInfo) != 0)
    return systemError(name, errno);
  // The folder's owner only counts once a link has led there; a plain name may lie in a data
  // directory that belongs to someone else.
  if (followed && out.dirInfo.st_uid != account.uid)
    return fileProblem(name, kForeignFolder);
  return std::nullopt;
}

} // namespace

// The folder "." is left out and "/" gets no second slash: {".", "a"} gives "a", {"/", "a"} gives
// "/a" and {"b", "a"} gives "b/a". `dir` must not be empty.
std::string Location::path() const {
  if (dir == ".")
    return base;
  return dir.back() == '/' ? dir + base : dir + "/" + base;
}

// The name alone, without its folder: "a.dat" gives ".a.dat.pelkora-new".
std::string Location::tempBase() const {
  return "." + base + kTempSuffix;
}

// "a/b/c" splits into "a/b" and "c", "/c" into "/" and "c", and "c" into "." and "c". A path that
// ends in a slash gets an empty base, which isUsableName refuses.
Location splitPath(const std::string &path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos)
    return {".", path};
  if (slash == 0)
    return {"/", path.substr(1)};
  return {path.substr(0, slash), path.substr(slash + 1)};
}

bool isUsableName(const std::string &base) {
  return !base.empty() && base != "." && base != "..";
}

std::optional<FileError> accountOf(int dataDir, FileOps &ops, Account &out) {
  struct stat info;
  if (ops.fstat(dataDir, &info) != 0)
    return systemError(".", errno);
  // Root acts for the owner of the data directory: in one owned by 1000:1000, links must belong to
  // user 1000 and new files are to be given to 1000:1000. Giving away is needed unless the
  // directory has root's own user and group. Any other user acts as themselves and gives nothing
  // away.
  if (::geteuid() == 0)
    out = {info.st_uid, info.st_gid, info.st_uid != 0 || info.st_gid != ::getegid()};
  else
    out = {::geteuid(), ::getegid(), false};
  return std::nullopt;
}

// A failing fchown is not reported, so callers can't rely on the owner having changed.
void giveToAccount(FileOps &ops, int fd, const Account &account) {
  if (account.giveAway)
    ops.fchown(fd, account.uid, account.gid);
}

std::optional<FileError> resolveOwnedLinks(int dataDir, const std::string &name,
                                           const Account &account, FileOps &ops, Location &out,
                                           bool &followed) {
  std::string path = name;
  followed = false;
  for (int hops = 0;; ++hops) {
    struct stat info;
    if (ops.fstatAt(dataDir, path.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT)
        return systemError(name, errno);
      // A missing end is no error: the name, or the last link's target, is then the place where
      // the file would be made.
      break;
    }
    if (!S_ISLNK(info.st_mode))
      break;
    if (info.st_uid != account.uid)
      return fileProblem(name, kForeignLink);
    // Forty links are followed and the next one fails, which ends a ring of links.
    if (hops == kMaxLinkHops)
      return systemError(name, ELOOP);
    std::string target;
    if (auto error = readLinkText(dataDir, path, name, ops, target))
      return error;
    const Location link = splitPath(path);
    // A relative target counts from the folder of the link and not from the data directory:
    // "sub/a" pointing to "../b" becomes "sub/../b".
    path = target.front() == '/' || link.dir == "." ? target : Location{link.dir, target}.path();
    followed = true;
  }
  out = splitPath(path);
  if (!isUsableName(out.base))
    return systemError(name, EISDIR);
  return std::nullopt;
}

// Empty parts and "." are dropped, so "a//./b" gives "a" and "b", and "." gives no names at all,
// which openOwnFolder takes as the data directory itself.
std::vector<std::string> folderNames(std::string_view sub) {
  std::vector<std::string> names;
  while (!sub.empty()) {
    const auto slash = sub.find('/');
    std::string part(sub.substr(0, slash));
    sub = slash == std::string_view::npos ? std::string_view{} : sub.substr(slash + 1);
    if (!part.empty() && part != ".")
      names.push_back(std::move(part));
  }
  return names;
}

std::optional<FileError> openFolderAt(int parent, const std::string &name, const std::string &shown,
                                      FileOps &ops, Fd &out) {
  out = Fd(ops, ops.openAt(parent, name.c_str(), kFolderFlags | O_NOFOLLOW, 0));
  if (out.valid())
    return std::nullopt;
  // Kept before fstatAt can overwrite errno. The second look only picks the words for the error;
  // the folder has already been refused.
  const int code = errno;
  struct stat info;
  if (ops.fstatAt(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode))
    return fileProblem(shown, kOwnLink);
  return systemError(shown, code);
}

std::optional<FileError> openOwnFolder(int dataDir, const std::string &sub, FileOps &ops, Fd &out) {
  const std::vector<std::string> names = folderNames(sub);
  if (names.empty()) {
    out = Fd(ops, ops.openAt(dataDir, ".", kFolderFlags, 0));
    return out.valid() ? std::nullopt : std::optional(systemError(".", errno));
  }
  // Each name from the folder before it, the first from the data directory.
  std::string walked;
  for (const std::string &part : names) {
    const int parent = walked.empty() ? dataDir : out.get();
    walked += walked.empty() ? part : "/" + part;
    // Opened apart from `out`, which must still hold the parent during the call. After a failure
    // `out` may hold a folder part of the way down.
    Fd next;
    if (auto error = openFolderAt(parent, part, walked, ops, next))
      return error;
    out = std::move(next);
  }
  return std::nullopt;
}

std::optional<FileError> openPlace(int dataDir, const std::string &name, Links links,
                                   const Account &account, FileOps &ops, Place &out) {
  bool followed = false;
  if (auto error = openPlaceFolder(dataDir, name, links, account, ops, out, followed))
    return error;
  if (ops.fstatAt(out.dir.get(), out.where.base.c_str(), &out.info, AT_SYMLINK_NOFOLLOW) == 0) {
    out.exists = true;
    // Links that may be followed were resolved before, so one found here is refused under either
    // rule, also when it has appeared since.
    if (S_ISLNK(out.info.st_mode))
      return fileProblem(name, kOwnLink);
    if (followed && out.info.st_uid != account.uid)
      return fileProblem(name, kForeignTarget);
  } else if (errno != ENOENT) {
    return systemError(name, errno);
  }
  return std::nullopt;
}

// A relative `dir` counts from the current directory. Failure shows only as an Fd that is not
// valid, so the caller has to test it.
Fd openDataDir(const std::filesystem::path &dir, FileOps &ops) {
  return Fd(ops, ops.openAt(AT_FDCWD, dir.c_str(), kFolderFlags, 0));
}

std::string dataDirName(const std::filesystem::path &dir) {
  return dir == "." ? "the current directory" : dir.string();
}

} // namespace pelkora
