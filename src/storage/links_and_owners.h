#pragma once
// Where a file of the account directory lives and whose it is: the rule for
// symbolic links by the kind of file, the account's owner, to whom whatever
// a run makes is given, and the opening of a file's folder by that rule.
// Every operation on the directory's files finds its files through here.

#include "storage/file_error.h"
#include "system/descriptor.h"
#include "system/file_ops.h"

#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace pelkora {

// What is done with a symbolic link where a file of the account stands.
// Whose link counts is the account's owner's: the user running the
// program, or, for a run as root, the owner of the directory.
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

// How a folder is opened to work in it.
inline constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// Where a file's bytes live: a directory (relative to the data directory,
// or absolute) and a name in it.
struct Location {
  std::string dir;
  std::string base;

  std::string path() const;
  // The name a change writes the file's new bytes under, beside it.
  std::string tempBase() const;
};

// `path` parted at its last slash; "." for the directory of a bare name.
Location splitPath(const std::string &path);
// Whether `base` names a file: not empty, not "." or "..".
bool isUsableName(const std::string &base);

// Whose the account directory's files are: the user running the program,
// or, for a run as root, the directory's owner, to whom whatever the run
// makes is given, so that the owner's next run can replace it.
struct Account {
  uid_t uid;
  gid_t gid;
  bool giveAway;
};

std::optional<FileError> accountOf(int dataDir, FileOps &ops, Account &out);
// Gives a file or folder the run has just made to the account's owner.
// Only a run as root does so, and only root can; a failure leaves it as made.
void giveToAccount(FileOps &ops, int fd, const Account &account);

// Follows symbolic links from `name` in the data directory to where the
// bytes live, which may be a file that does not exist yet. Every link on the
// way must belong to the account's owner. `followed` tells whether there was
// one, so that the caller checks the file and folder it led to as well.
std::optional<FileError> resolveOwnedLinks(int dataDir, const std::string &name,
                                           const Account &account, FileOps &ops, Location &out,
                                           bool &followed);

// The names of a folder path below the data directory, from the top down;
// empty names and "." stand for no folder.
std::vector<std::string> folderNames(std::string_view sub);
// Opens the folder `name` of `parent`, not followed if it is a link, which
// is then named as such. `shown` is the folder's path for the message.
std::optional<FileError> openFolderAt(int parent, const std::string &name, const std::string &shown,
                                      FileOps &ops, Fd &out);
// Opens the folder `sub` of the data directory one name at a time, none of
// them followed if it is a link.
std::optional<FileError> openOwnFolder(int dataDir, const std::string &sub, FileOps &ops, Fd &out);

// Where one file lives: its folder open, and what stands at its name.
struct Place {
  Location where;
  Fd dir;
  struct stat dirInfo {};
  bool exists = false;
  struct stat info {};
};

// Finds and opens the place of `name` by the rule of `links`. A link found
// at the file itself is refused: followed links were resolved already, so
// one there now was planted meanwhile.
std::optional<FileError> openPlace(int dataDir, const std::string &name, Links links,
                                   const Account &account, FileOps &ops, Place &out);

// The data directory, opened as a folder to work in (invalid on failure,
// with errno set).
Fd openDataDir(const std::filesystem::path &dir, FileOps &ops);
// The data directory as an error names it.
std::string dataDirName(const std::filesystem::path &dir);

} // namespace pelkora
