#pragma once
// The program's own files and folders under the account directory (those
// in .pelkora): made, found and removed by their paths, each name on the
// way reached without following a link, so that a link planted there is
// never written or removed through.

#include "storage/file_error.h"
#include "storage/links_and_owners.h"
#include "system/descriptor.h"
#include "system/file_ops.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelkora {

// Makes the folder `sub` of `dir` (a relative path) and any folder above it
// that is missing, mode 0700 whatever the umask and belonging to the
// account's owner, each made durable before the next. A folder that exists
// is used as it is; a file or a symbolic link in the way is an error.
std::optional<FileError> makeFolders(const std::filesystem::path &dir, const std::string &sub,
                                     FileOps &ops);

// Removes whatever stands at `base` in the folder `dirFd`: a file or a link
// (never what it leads to), or a folder with everything in it, no link in
// it followed either. For the names that are the program's own, where
// something put there by anyone else is in the program's way. True also
// when nothing stood there; false with errno set when something could not
// be removed.
bool clearName(FileOps &ops, int dirFd, const std::string &base);

// Renames the temporary `temp` in the folder `dirFd` to `base`, the
// program's own file `name`: a file or a link standing at `base` is
// replaced, never written through; a folder put there is cleared. On a
// failure the temporary is removed and the error is `name`'s.
std::optional<FileError> renameOverName(FileOps &ops, int dirFd, const std::string &temp,
                                        const std::string &base, const std::string &name);

// Renames the program's own file `from` to `to` (relative paths under
// `dir`, in one folder), as it stands and unread, over a file or a link at
// `to` (a folder there is cleared, the name being the program's); the
// folder is flushed to disk after. On a failure `from` is left as it was.
std::optional<FileError> renameOwnFile(const std::filesystem::path &dir, const std::string &from,
                                       const std::string &to, FileOps &ops);

// Where one of the program's own files `name` (a relative path under the
// account directory) goes: the name taken apart, the account directory
// open, its owner, and the folder the file goes in, each name on the way
// opened without following a link, so that a link planted there is
// refused, never written through.
struct OwnPlace {
  Fd dataDir;
  Location where;
  Account account{};
  Fd folder;
};
std::optional<FileError> openOwnPlace(const std::filesystem::path &dir, const std::string &name,
                                      FileOps &ops, OwnPlace &out);

// A file of the program's own put in place and left open, to be added to
// where it stands: the file and the folder it is in.
struct OpenOwnFile {
  Fd file;
  Fd folder;
};
// Puts `bytes` in place as `name` (a relative path under `dir`): written
// under its temporary name and renamed over whatever file or link stands
// there (never written through; a folder there is cleared, the name being
// the program's), mode 0600 whatever the umask and
// belonging to the account's owner. With `flush` the bytes reach the disk
// before the rename and the rename before the return; without, a killed
// process still leaves the old file or the new one whole. On success `out`
// holds the new file, open for appending, and its folder, both closed with
// close(2) in the end whatever calls made them.
std::optional<FileError> putOwnFile(const std::filesystem::path &dir, const std::string &name,
                                    std::string_view bytes, bool flush, FileOps &ops,
                                    OpenOwnFile &out);

// Those of `names` (relative paths under `dir`) that stand there, links
// included.
std::vector<std::string> ownFilesThere(const std::filesystem::path &dir,
                                       const std::vector<std::string> &names, FileOps &ops);
// Removes those of `names` (as above) that stand there; with `onlyEmpty`,
// only those that are empty regular files. Each folder a file went from is
// flushed once. What cannot be removed is left as it is.
void removeOwnFiles(const std::filesystem::path &dir, const std::vector<std::string> &names,
                    bool onlyEmpty, FileOps &ops);

} // namespace pelkora
