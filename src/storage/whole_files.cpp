#include "storage/whole_files.h"

#include "system/descriptor.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <utility>

namespace pelkora {

namespace {

FileRead refused(FileError error, bool tooLarge = false) {
  FileRead read;
  read.status = ReadStatus::Refused;
  read.error = std::move(error);
  read.tooLarge = tooLarge;
  return read;
}

// Non-blocking, so that a pipe planted under the name cannot hang the open.
constexpr int kReadFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC;

// The file opened as `fd`, `name` in the data directory, read whole.
FileRead readOpened(const Fd &fd, const std::string &name, std::size_t limit, FileOps &ops) {
  struct stat info;
  if (ops.fstat(fd.get(), &info) != 0)
    return refused(systemError(name, errno));
  if (!S_ISREG(info.st_mode))
    return refused(fileProblem(name, "not a regular file"));
  const std::string tooLarge =
      "larger than " + std::to_string(limit / 1024) + " KiB, not a register (left as it is)";
  if (static_cast<std::uintmax_t>(info.st_size) > limit)
    return refused(fileProblem(name, tooLarge), true);
  FileRead read;
  if (!readAll(ops, fd.get(), limit, read.bytes, static_cast<std::size_t>(info.st_size)))
    return errno == EFBIG ? refused(fileProblem(name, tooLarge), true)
                          : refused(systemError(name, errno));
  read.status = ReadStatus::Read;
  return read;
}

// The file that stands at `place`, `name` in the data directory, read whole.
FileRead readPlace(const Place &place, const std::string &name, std::size_t limit, FileOps &ops) {
  const Fd fd(ops, ops.openAt(place.dir.get(), place.where.base.c_str(), kReadFlags, 0));
  if (!fd.valid())
    return errno == ENOENT ? FileRead{} : refused(systemError(name, errno));
  return readOpened(fd, name, limit, ops);
}

// One file of the data directory `dataDir`, read as readWholeFiles does.
FileRead readOneFile(int dataDir, const Account &account, const std::string &name,
                     std::size_t limit, FileOps &ops, Links links) {
  // A file of the data directory itself that is no link, as nearly all are:
  // opened at once, since no link on the way could lead it elsewhere. A link
  // there (ELOOP) is found and followed by the rule below.
  if (links == Links::FollowedWhenOwned && name.find('/') == std::string::npos &&
      isUsableName(name)) {
    const Fd fd(ops, ops.openAt(dataDir, name.c_str(), kReadFlags, 0));
    if (fd.valid())
      return readOpened(fd, name, limit, ops);
    if (errno == ENOENT)
      return FileRead{};
    if (errno != ELOOP)
      return refused(systemError(name, errno));
  }
  Place place;
  if (auto error = openPlace(dataDir, name, links, account, ops, place))
    return error->errorNumber == ENOENT ? FileRead{} : refused(std::move(*error));
  if (!place.exists)
    return FileRead{};
  return readPlace(place, name, limit, ops);
}

} // namespace

std::vector<FileRead> readWholeFiles(const std::filesystem::path &dir,
                                     const std::vector<std::string> &names, std::size_t limit,
                                     FileOps &ops, Links links) {
  std::vector<FileRead> reads(names.size());
  // The directory is opened and its owner looked up once for all of them:
  // a start reads several files, and each open of a path costs a walk.
  const auto refuseAll = [&](const auto &errorFor) {
    for (std::size_t i = 0; i < names.size(); ++i)
      reads[i] = refused(errorFor(names[i]));
    return reads;
  };
  const Fd dataDir = openDataDir(dir, ops);
  if (!dataDir.valid()) {
    const int code = errno;
    return refuseAll([code](const std::string &name) { return systemError(name, code); });
  }
  Account account{};
  if (auto error = accountOf(dataDir.get(), ops, account))
    return refuseAll([&error](const std::string &) { return *error; });
  for (std::size_t i = 0; i < names.size(); ++i)
    reads[i] = readOneFile(dataDir.get(), account, names[i], limit, ops, links);
  return reads;
}

FileRead readWholeFile(const std::filesystem::path &dir, const std::string &name, std::size_t limit,
                       FileOps &ops, Links links) {
  return std::move(readWholeFiles(dir, {name}, limit, ops, links).front());
}

} // namespace pelkora
