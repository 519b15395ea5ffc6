// The session's files on disk: the one an earlier run left found and read,
// the newer of two chosen, flushed before its question is asked, set aside
// where the user chose not to carry on with it or it could not be read, and
// removed.

#include "session/session_file.h"

#include "storage/links_and_owners.h"
#include "storage/own_files.h"
#include "storage/whole_files.h"
#include "system/descriptor.h"

#include <fcntl.h>

namespace pelkora {

namespace {

// A file that does not read back whole. A latest file torn by a power cut
// is expected beside a whole flushed one; it only counts as damaged when
// nothing whole is left.
void noteDamaged(FoundSession &found, bool &anyDamaged, FileRead &read, const ParsedSession &parsed,
                 const char *name) {
  if (!anyDamaged && found.kind != FoundSession::Kind::Valid) {
    found.bytes = std::move(read.bytes);
    found.tooLarge = read.tooLarge ? name : "";
    found.why = read.tooLarge ? describe(read.error)
                : parsed.status == ParsedSession::Status::Foreign
                    ? "not a session file of this version of Pelkora"
                    : "damaged";
  }
  anyDamaged = true;
}

// A whole session, taken where it is newer than the one found so far. A
// file of this version was written by a later run than any of the first
// version's beside it; between two of those the sequence tells.
void takeNewer(FoundSession &found, ParsedSession parsed, std::string bytes) {
  const auto order = [](const ParsedSession &p) {
    return std::pair(p.version, p.version == 1 ? p.stamp.sequence : 0);
  };
  if (found.kind != FoundSession::Kind::Valid || order(parsed) > order(found.session)) {
    found.kind = FoundSession::Kind::Valid;
    found.session = std::move(parsed);
    found.bytes = std::move(bytes);
    found.tooLarge.clear();
  }
}

} // namespace

FoundSession findSession(const std::filesystem::path &dir, FileOps &ops) {
  FoundSession found;
  bool anyDamaged = false;
  for (const char *name : {kSessionFile, kSessionLatestFile}) {
    FileRead read = readWholeFile(dir, name, kMaxSessionBytes, ops);
    if (read.status != ReadStatus::Missing)
      found.names.emplace_back(name);
    if (read.status == ReadStatus::Missing ||
        (read.status == ReadStatus::Read && read.bytes.empty()))
      continue;
    if (read.status == ReadStatus::Refused && !read.tooLarge) {
      // Not to be set aside or written over: it may hold the work.
      found.kind = FoundSession::Kind::Unreadable;
      found.why = describe(read.error);
      return found;
    }
    // A regular file too large to be a session is none this program wrote:
    // damaged, or another program's, as one that does not parse.
    ParsedSession parsed;
    if (!read.tooLarge)
      parsed = parseSession(read.bytes);
    if (parsed.status == ParsedSession::Status::Valid)
      takeNewer(found, std::move(parsed), std::move(read.bytes));
    else
      noteDamaged(found, anyDamaged, read, parsed, name);
  }
  if (found.kind == FoundSession::Kind::None && anyDamaged)
    found.kind = FoundSession::Kind::Damaged;
  return found;
}

void syncSessionFiles(const std::filesystem::path &dir, FileOps &ops) {
  const Fd dataDir = openDataDir(dir, ops);
  Fd folder;
  if (!dataDir.valid() || openOwnFolder(dataDir.get(), splitPath(kSessionFile).dir, ops, folder))
    return;
  for (const char *name : {kSessionFile, kSessionLatestFile}) {
    const Fd file(ops, ops.openAt(folder.get(), splitPath(name).base.c_str(),
                                  O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0));
    if (file.valid())
      ops.dataSync(file.get());
  }
  syncDirectory(ops, folder.get());
}

std::optional<FileError> setSessionAside(const std::filesystem::path &dir, std::string_view bytes,
                                         const std::string &name, FileOps &ops) {
  if (auto error = replaceOneFile(dir, name, bytes, ops, true))
    return error;
  removeSessionFiles(dir, ops);
  return std::nullopt;
}

std::optional<FileError> setDamagedSessionAside(const std::filesystem::path &dir,
                                                const FoundSession &found, FileOps &ops) {
  if (found.tooLarge.empty())
    return setSessionAside(dir, found.bytes, kSessionDamagedFile, ops);
  if (auto error = renameOwnFile(dir, found.tooLarge, kSessionDamagedFile, ops))
    return error;
  removeSessionFiles(dir, ops);
  return std::nullopt;
}

void removeSessionFiles(const std::filesystem::path &dir, FileOps &ops) {
  removeOwnFiles(dir, {kSessionLatestFile, kSessionFile}, false, ops);
}

void removeEmptySessionFiles(const std::filesystem::path &dir, FileOps &ops) {
  removeOwnFiles(dir, {kSessionLatestFile, kSessionFile, kKeptSessionFile}, true, ops);
}

} // namespace pelkora
