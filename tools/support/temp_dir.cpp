/*
 * Makes a uniquely named scratch directory, gives simple access to files in it by name, and
 * deletes the whole tree at the end of the object's life. All file methods work relative to path_,
 * which is set once the directory exists.
 */
#include "support/temp_dir.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace pelkora::support {

TempDir::TempDir(std::string_view purpose) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / ("pelkora-" + std::string(purpose) + "-XXXXXX"))
          .string();
  // mkdtemp replaces the six X's inside the string itself, so afterwards `pattern` holds the real
  // name.
  if (::mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("cannot make a temporary directory: " +
                             std::error_code(errno, std::generic_category()).message());
  path_ = pattern;
}

TempDir::~TempDir() {
  // A test may have taken the write bit away to make a save fail.
  std::error_code ec;
  // Must come before remove_all, since entries can't be deleted from a directory without write
  // permission. The error code keeps filesystem failures from throwing out of the destructor.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

void TempDir::write(const std::string &name, const std::string &bytes) const {
  std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// A file that can't be opened reads as an empty string.
std::string TempDir::read(const std::string &name) const {
  std::ifstream in(path_ / name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool TempDir::exists(const std::string &name) const {
  return std::filesystem::exists(std::filesystem::symlink_status(path_ / name));
}

// Files of the same name are replaced; others already here stay.
void TempDir::copyFrom(const TempDir &other) const {
  std::filesystem::copy(other.path(), path_,
                        std::filesystem::copy_options::recursive |
                            std::filesystem::copy_options::overwrite_existing);
}

} // namespace pelkora::support
