#pragma once
// A fresh empty directory under the system's temporary directory, removed
// with everything in it when the object goes. The tests, the tools and the
// benchmarks all make their scratch directories with it, so a run never sees
// another's files nor touches the directory it was started in.

#include <filesystem>
#include <string>
#include <string_view>

namespace pelkora::support {

class TempDir {
public:
  // The directory's name starts with "pelkora-<purpose>-". Throws when it
  // cannot be made.
  explicit TempDir(std::string_view purpose = "test");
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;

  const std::filesystem::path &path() const { return path_; }
  // A file of the directory written, read or looked for by name; a link
  // counts as there even when it leads nowhere.
  void write(const std::string &name, const std::string &bytes) const;
  std::string read(const std::string &name) const;
  bool exists(const std::string &name) const;
  // Everything of `other` copied in, hidden files and folders too: the
  // directory as the next run of the program finds it.
  void copyFrom(const TempDir &other) const;

private:
  std::filesystem::path path_;
};

} // namespace pelkora::support
