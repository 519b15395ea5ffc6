#pragma once
// A set of small files in one directory replaced as a whole: after a crash,
// a kill or a power cut at any moment, and once finishInterruptedSave has
// run, the set holds either all of its old bytes or all of its new ones.
// Where a file that is a symbolic link is followed, it is written at the
// link's target. How (the temporaries, the journal, the roll forward and
// back) is told in durable_files.cpp.

#include "storage/file_error.h"
#include "storage/links_and_owners.h"
#include "system/file_ops.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelkora {

// What a change does to one file.
enum class FileChange {
  Replace,
  // The bytes added at the file's end, the file made if missing.
  Append,
  // The file removed (one of the program's own; the bytes are unused).
  // Whatever stands at its name goes, a folder with all it holds included:
  // the name is the program's.
  Remove,
};

// The new content of one file of the set, by its name in the directory (a
// relative path for a file in a folder below it).
struct FileBytes {
  std::string name;
  std::string bytes;
  FileChange change = FileChange::Replace;
  Links links = Links::NeverFollowed;
  // For a file replaced: the name of another file of the set whose file,
  // as it stands before the change, holds these very bytes (a kept copy of
  // a file the change replaces). The new file is then that one under a
  // second name, its mode and owner with it, where one file system holds
  // both and it may be linked; otherwise the bytes are written.
  std::string sameAs = {};
  friend bool operator==(const FileBytes &, const FileBytes &) = default;
};

// Makes every change of `files` in `dir` (each file replaced with its new
// bytes, appended to or removed) as one change. A new file gets mode 0600
// whatever the umask, and belongs to the account's owner; a replaced one
// keeps its mode and, where the system allows, its owner. The caller has
// finished an interrupted change first (finishInterruptedSave, as every
// start does); should a leftover of one stand in the way all the same, it
// is finished then. Everything that can be known before the commit is
// checked before it (each file can be replaced or appended to, a file
// appended to stays within the limit on the size of files, no link leads
// astray, each folder takes a new file), so a failure with `committed`
// comes only from the disk or the system failing in the middle. On a
// failure before the commit the old files are untouched and no temporary
// file is left.
std::optional<FileError> replaceFiles(const std::filesystem::path &dir,
                                      const std::vector<FileBytes> &files, FileOps &ops);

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
// replaced, not followed) with `bytes`, mode 0600 and the account owner's:
// written under its temporary name and renamed over it, so that a reader at
// any moment finds the old bytes or the new ones, whole. With `flush` the bytes reach the
// disk before the rename and the rename before the return, as a power cut
// needs; without, a killed process still leaves one or the other whole, and
// the write waits for no disk.
std::optional<FileError> replaceOneFile(const std::filesystem::path &dir, const std::string &name,
                                        std::string_view bytes, FileOps &ops, bool flush);

} // namespace pelkora
