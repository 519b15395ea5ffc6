#pragma once
// The program's own files and folders under the account directory (those
// in .pelkora): made, found and removed by their paths, each name on the
// way reached without following a link, so that a link planted there is
// never written or removed through.

#include "storage/file_error.h"
#include "system/file_ops.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pelkora {

// Makes the folder `sub` of `dir` (a relative path) and any folder above it
// that is missing, mode 0700 whatever the umask and belonging to the
// account's owner, each made durable before the next. A folder that exists
// is used as it is; a file or a symbolic link in the way is an error.
std::optional<FileError> makeFolders(const std::filesystem::path &dir, const std::string &sub,
                                     FileOps &ops);
// Whether the folder `sub` of `dir` is there, reached without following a
// link.
bool folderExists(const std::filesystem::path &dir, const std::string &sub, FileOps &ops);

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
