#include "storage/own_files.h"

#include "storage/links_and_owners.h"
#include "system/descriptor.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <utility>

namespace pelkora {

namespace {

// Makes the folder `part` of `parent` unless it is there, and opens it.
// `made` is its path for the message; `madeNow` tells whether it was made.
std::optional<FileError> makeFolder(int parent, const std::string &part, const std::string &made,
                                    FileOps &ops, Fd &out, bool &madeNow) {
  madeNow = ops.mkdirAt(parent, part.c_str(), 0700) == 0;
  if (!madeNow && errno != EEXIST)
    return systemError(made, errno);
  // The umask took its bits off the mode; the folder is the program's own
  // and must stay usable to it.
  if (madeNow && ops.fchmodAt(parent, part.c_str(), 0700) != 0)
    return systemError(made, errno);
  return openFolderAt(parent, part, made, ops, out);
}

// What stands at `name`, a file of the program's own under `dataDir`, its
// folder opened for the caller; false when nothing stands there or its
// folder cannot be reached without following a link.
bool statOwnFile(int dataDir, const std::string &name, FileOps &ops, Fd &folder,
                 struct stat &info) {
  const Location where = splitPath(name);
  return isUsableName(where.base) && where.dir.front() != '/' &&
         !openOwnFolder(dataDir, where.dir, ops, folder) &&
         ops.fstatAt(folder.get(), where.base.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

// How deep clearName goes into folders inside folders before it gives up.
constexpr int kMaxClearDepth = 16;

bool clearNameAt(FileOps &ops, int dirFd, const std::string &base, int depth) {
  if (ops.unlinkAt(dirFd, base.c_str(), 0) == 0 || errno == ENOENT)
    return true;
  // Linux answers EISDIR for a folder; EPERM is what POSIX allows.
  const int code = errno;
  if (code != EISDIR && code != EPERM)
    return false;
  Fd folder(ops, ops.openAt(dirFd, base.c_str(), kFolderFlags | O_NOFOLLOW, 0));
  if (!folder.valid()) {
    // Not a folder after all: the refusal to remove it stands.
    if (errno == ENOTDIR || errno == ELOOP)
      errno = code;
    return false;
  }
  if (depth == kMaxClearDepth) {
    errno = ELOOP;
    return false;
  }
  std::vector<std::string> names;
  if (ops.readDirectory(folder.get(), names) != 0)
    return false;
  for (const std::string &name : names)
    if (!clearNameAt(ops, folder.get(), name, depth + 1))
      return false;
  return ops.unlinkAt(dirFd, base.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT;
}

} // namespace

bool clearName(FileOps &ops, int dirFd, const std::string &base) {
  return clearNameAt(ops, dirFd, base, 0);
}

std::optional<FileError> makeFolders(const std::filesystem::path &dir, const std::string &sub,
                                     FileOps &ops) {
  std::vector<Fd> folders;
  folders.push_back(openDataDir(dir, ops));
  if (!folders.back().valid())
    return systemError(dataDirName(dir), errno);
  Account account{};
  if (auto error = accountOf(folders.back().get(), ops, account))
    return error;
  std::string made;
  for (const std::string &part : folderNames(sub)) {
    made += made.empty() ? part : "/" + part;
    const int parent = folders.back().get();
    Fd folder;
    bool madeNow = false;
    if (auto error = makeFolder(parent, part, made, ops, folder, madeNow))
      return error;
    if (madeNow) {
      giveToAccount(ops, folder.get(), account);
      if (!syncDirectory(ops, parent))
        return systemError(made, errno);
    }
    folders.push_back(std::move(folder));
  }
  return std::nullopt;
}

namespace {

// `bytes` written to a new file at `temp` in `folder`, the temporary of the
// program's own file `name`: the account's, mode 0600, left open for
// appending in `file`. Whatever a run killed while making the file left at
// the temporary name goes first; the exclusive create then fails rather
// than use one that appears meanwhile. What fails once the file is made
// leaves nothing at `temp`.
std::optional<FileError> writeOwnTemp(FileOps &ops, int folder, const std::string &temp,
                                      const std::string &name, std::string_view bytes, bool flush,
                                      const Account &account, Fd &file) {
  if (!clearName(ops, folder, temp))
    return systemError(name, errno);
  constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_APPEND | O_CLOEXEC;
  file = Fd(ops, ops.openAt(folder, temp.c_str(), kFlags, 0600));
  if (!file.valid())
    return systemError(name, errno);
  // Ownership first: a change of owner may clear mode bits.
  giveToAccount(ops, file.get(), account);
  if (ops.fchmod(file.get(), 0600) != 0 || !writeAll(ops, file.get(), bytes) ||
      (flush && ops.dataSync(file.get()) != 0)) {
    const int code = errno;
    ops.unlinkAt(folder, temp.c_str(), 0);
    return systemError(name, code);
  }
  return std::nullopt;
}

} // namespace

namespace {

// Renames `from` to `base` in the folder `dirFd`, a folder standing at
// `base` cleared first; false with errno set.
bool renameClearing(FileOps &ops, int dirFd, const std::string &from, const std::string &base) {
  if (ops.renameAt(dirFd, from.c_str(), dirFd, base.c_str()) == 0)
    return true;
  if ((errno != EISDIR && errno != ENOTEMPTY && errno != EEXIST) || !clearName(ops, dirFd, base))
    return false;
  return ops.renameAt(dirFd, from.c_str(), dirFd, base.c_str()) == 0;
}

} // namespace

std::optional<FileError> renameOverName(FileOps &ops, int dirFd, const std::string &temp,
                                        const std::string &base, const std::string &name) {
  if (renameClearing(ops, dirFd, temp, base))
    return std::nullopt;
  const int code = errno;
  ops.unlinkAt(dirFd, temp.c_str(), 0);
  return systemError(name, code);
}

std::optional<FileError> renameOwnFile(const std::filesystem::path &dir, const std::string &from,
                                       const std::string &to, FileOps &ops) {
  const Location source = splitPath(from), target = splitPath(to);
  if (source.dir != target.dir || !isUsableName(source.base) || !isUsableName(target.base))
    return systemError(to, EINVAL);
  const Fd dataDir = openDataDir(dir, ops);
  if (!dataDir.valid())
    return systemError(dataDirName(dir), errno);
  Fd folder;
  if (auto error = openOwnFolder(dataDir.get(), source.dir, ops, folder))
    return error;
  if (!renameClearing(ops, folder.get(), source.base, target.base) ||
      !syncDirectory(ops, folder.get()))
    return systemError(to, errno);
  return std::nullopt;
}

std::optional<FileError> openOwnPlace(const std::filesystem::path &dir, const std::string &name,
                                      FileOps &ops, OwnPlace &out) {
  out.where = splitPath(name);
  if (!isUsableName(out.where.base) || out.where.dir.front() == '/')
    return systemError(name, EINVAL);
  out.dataDir = openDataDir(dir, ops);
  if (!out.dataDir.valid())
    return systemError(dataDirName(dir), errno);
  if (auto error = accountOf(out.dataDir.get(), ops, out.account))
    return error;
  return openOwnFolder(out.dataDir.get(), out.where.dir, ops, out.folder);
}

std::optional<FileError> putOwnFile(const std::filesystem::path &dir, const std::string &name,
                                    std::string_view bytes, bool flush, FileOps &ops,
                                    OpenOwnFile &out) {
  OwnPlace place;
  if (auto error = openOwnPlace(dir, name, ops, place))
    return error;
  const Location &where = place.where;
  const Account &account = place.account;
  Fd &folder = place.folder;
  const std::string temp = where.tempBase();
  Fd file;
  if (auto error = writeOwnTemp(ops, folder.get(), temp, name, bytes, flush, account, file))
    return error;
  if (auto error = renameOverName(ops, folder.get(), temp, where.base, name))
    return error;
  if (flush && !syncDirectory(ops, folder.get()))
    return systemError(name, errno);
  // Kept open for as long as the caller adds to the file, maybe longer
  // than the calls that made it.
  file.closeWithoutOps();
  folder.closeWithoutOps();
  out.file = std::move(file);
  out.folder = std::move(folder);
  return std::nullopt;
}

std::vector<std::string> ownFilesThere(const std::filesystem::path &dir,
                                       const std::vector<std::string> &names, FileOps &ops) {
  std::vector<std::string> found;
  const Fd dataDir = openDataDir(dir, ops);
  if (!dataDir.valid())
    return found;
  for (const std::string &name : names) {
    Fd folder;
    struct stat info;
    if (statOwnFile(dataDir.get(), name, ops, folder, info))
      found.push_back(name);
  }
  return found;
}

void removeOwnFiles(const std::filesystem::path &dir, const std::vector<std::string> &names,
                    bool onlyEmpty, FileOps &ops) {
  const Fd dataDir = openDataDir(dir, ops);
  if (!dataDir.valid())
    return;
  std::vector<std::string> flushed;
  for (const std::string &name : names) {
    Fd folder;
    struct stat info;
    if (!statOwnFile(dataDir.get(), name, ops, folder, info) ||
        (onlyEmpty && (!S_ISREG(info.st_mode) || info.st_size != 0)))
      continue;
    const Location where = splitPath(name);
    if (ops.unlinkAt(folder.get(), where.base.c_str(), 0) != 0)
      continue;
    if (std::find(flushed.begin(), flushed.end(), where.dir) == flushed.end()) {
      syncDirectory(ops, folder.get());
      flushed.push_back(where.dir);
    }
  }
}

} // namespace pelkora
