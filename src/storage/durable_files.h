#pragma once
// A set of small files in one directory replaced as a whole: after a crash,
// a kill or a power cut at any moment, and once finishInterruptedSave has
// run, the set holds either all of its old bytes or all of its new ones.
// Where a file that is a symbolic link is followed, it is written at the
// link's target.

#include "storage/file_ops.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelkora {

// What is done with a symbolic link where a file of the set stands. Whose
// link counts is the account's owner's: the user running the program, or,
// for a run as root, the owner of the directory.
enum class Links {
  // The program's own files and folders (those under .pelkora): a link at
  // the file or at a folder on the way is refused, never followed.
  NeverFollowed,
  // The user's files (the data files, the history): a link is followed when
  // every link on the way and the file it leads to belong to the account's
  // owner, as the kernel follows links in a shared folder; otherwise the
  // change is refused with that reason.
  FollowedWhenOwned,
};

// The new content of one file of the set, by its name in the directory (a
// relative path for a file in a folder below it). With `append`, the bytes
// are added at the file's end instead, and the file is made if missing.
struct FileBytes {
  std::string name;
  std::string bytes;
  bool append = false;
  Links links = Links::NeverFollowed;
  friend bool operator==(const FileBytes &, const FileBytes &) = default;
};

// What went wrong and with which file. A system error carries the system's
// words ("No space left on device"); otherwise the reason is a phrase about
// the file ("not a regular file").
struct FileError {
  std::string file;
  std::string reason;
  bool systemError = true;
  // The change had been committed when this happened: it has taken effect,
  // and the next save or start finishes what is left of it.
  bool committed = false;
};

// "Checks.dta: Permission denied".
std::string describe(const FileError &error);

// Longest data file read. A register this program writes is a few kilobytes;
// anything near this size was made by hand or by accident.
inline constexpr std::size_t kMaxDataFileBytes = std::size_t{1} << 20;

// Replaces every file of `files` in `dir` with its new bytes, as one change.
// A new file gets mode 0600 whatever the umask, and belongs to the account's
// owner; a replaced one keeps its mode and, where the system allows, its
// owner. Finishes an earlier interrupted save first. Everything that can be
// known before the commit is checked before it (each file can be replaced or
// appended to, a file appended to stays within the limit on the size of
// files, no link leads astray, each folder takes a new file), so a
// failure with `committed` comes only from the disk or the system failing
// in the middle. On a failure before the commit the old files are untouched
// and no temporary file is left.
std::optional<FileError> replaceFiles(const std::filesystem::path &dir,
                                      const std::vector<FileBytes> &files, FileOps &ops);

// Makes the folder `sub` of `dir` (a relative path) and any folder above it
// that is missing, mode 0700 whatever the umask and belonging to the
// account's owner, each made durable before the next. A folder that exists
// is used as it is; a file or a symbolic link in the way is an error.
std::optional<FileError> makeFolders(const std::filesystem::path &dir, const std::string &sub,
                                     FileOps &ops);

// Creates those of `files` that do not exist, each whole or not at all, mode
// 0600. Never replaces a file that exists (through a link: at its target).
// The caller finishes an interrupted save first (finishInterruptedSave), so
// that a file the crashed save was about to put in place is not made anew.
std::optional<FileError> createMissing(const std::filesystem::path &dir,
                                       const std::vector<FileBytes> &files, FileOps &ops);

// Completes a replaceFiles stopped after its commit, or removes what one
// stopped before its commit left behind. `names` are the files of the set,
// for finding their temporary files when no journal lists them. With
// `completed`, whether a change stopped after its commit was completed.
std::optional<FileError> finishInterruptedSave(const std::filesystem::path &dir,
                                               const std::vector<std::string> &names, FileOps &ops,
                                               bool *completed = nullptr);

// Replaces the one file `name` of `dir` (a relative path; a link there is
// replaced, not followed) with `bytes`, mode 0600: written under its
// temporary name and renamed over it, so that a reader at any moment finds
// the old bytes or the new ones, whole. With `flush` the bytes reach the
// disk before the rename and the rename before the return, as a power cut
// needs; without, a killed process still leaves one or the other whole, and
// the write waits for no disk.
std::optional<FileError> replaceOneFile(const std::filesystem::path &dir, const std::string &name,
                                        std::string_view bytes, FileOps &ops, bool flush);

// Those of `names` (the program's own files, relative paths under `dir`;
// no link on the way is followed) that stand there, links included.
std::vector<std::string> ownFilesThere(const std::filesystem::path &dir,
                                       const std::vector<std::string> &names, FileOps &ops);
// Removes those of `names` (as above) that stand there; with `onlyEmpty`,
// only those that are empty regular files. Each folder a file went from is
// flushed once. What cannot be removed is left as it is.
void removeOwnFiles(const std::filesystem::path &dir, const std::vector<std::string> &names,
                    bool onlyEmpty, FileOps &ops);

// FNV-1a over `bytes`: what a file of the program's own checks itself with.
std::uint64_t checksum(std::string_view bytes);

enum class ReadStatus { Read, Missing, Refused };

struct FileRead {
  ReadStatus status = ReadStatus::Missing;
  std::string bytes;
  FileError error; // when Refused
};

// The whole content of one file of `dir`, through links as `links` allows.
// Refused when it cannot be read, is not a regular file (a pipe would hang
// the read), is a link not to be followed or is longer than `limit`.
FileRead readWholeFile(const std::filesystem::path &dir, const std::string &name, std::size_t limit,
                       FileOps &ops, Links links = Links::NeverFollowed);
// The same for each of `names`, in their order.
std::vector<FileRead> readWholeFiles(const std::filesystem::path &dir,
                                     const std::vector<std::string> &names, std::size_t limit,
                                     FileOps &ops, Links links = Links::NeverFollowed);

// Why no change could ever put one of `files` in place (the first found, in
// their order), as replaceFiles would refuse it before its commit: something
// other than a regular file there or at its temporary name, a link not to be
// followed, a file that cannot be replaced (immutable) or, with `append`, one
// that cannot be appended to or is already as long as the limit on the size
// of files allows. Nothing when a change could go ahead; a missing file is no
// obstacle.
std::optional<FileError> checkPlaces(const std::filesystem::path &dir,
                                     const std::vector<FileBytes> &files, FileOps &ops);
// Why no change could be committed in `dir`: a folder where the journal or
// its temporary must go.
std::optional<FileError> checkJournalPlace(const std::filesystem::path &dir, FileOps &ops);
// Whether the folder `sub` of `dir` is there, reached without following a
// link.
bool folderExists(const std::filesystem::path &dir, const std::string &sub, FileOps &ops);
// Why makeFolders could never make `sub`: a file or a link on the way.
std::optional<FileError> checkFolderPlace(const std::filesystem::path &dir, const std::string &sub,
                                          FileOps &ops);

} // namespace pelkora
