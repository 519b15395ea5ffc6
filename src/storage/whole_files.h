#pragma once
// Files of the account directory read whole, by the rule for links of the
// kind of file, and refused rather than read where a read could hang (a
// pipe planted at the name) or never end (a file that keeps growing).

#include "storage/file_error.h"
#include "storage/links_and_owners.h"
#include "system/file_ops.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace pelkora {

// Longest data file read. A register this program writes is a few kilobytes;
// anything near this size was made by hand or by accident.
inline constexpr std::size_t kMaxDataFileBytes = std::size_t{1} << 20;

enum class ReadStatus { Read, Missing, Refused };

struct FileRead {
  ReadStatus status = ReadStatus::Missing;
  std::string bytes;
  FileError error; // when Refused
  // Refused for being longer than the limit: a regular file, of which
  // nothing was taken.
  bool tooLarge = false;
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

} // namespace pelkora
