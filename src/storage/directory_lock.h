#pragma once
// One run per data directory: two runs in the same directory would each
// save over the other's work. The lock is an advisory lock on the directory
// itself, so it needs no lock file and vanishes with the process, however
// the process ends.

#include "system/descriptor.h"

#include <filesystem>
#include <string>

namespace pelkora {

class DirectoryLock {
public:
  // Tries once, without waiting.
  explicit DirectoryLock(const std::filesystem::path &dir);
  DirectoryLock(DirectoryLock &&other) noexcept;
  DirectoryLock(const DirectoryLock &) = delete;
  DirectoryLock &operator=(const DirectoryLock &) = delete;
  DirectoryLock &operator=(DirectoryLock &&) = delete;

  bool held() const { return held_; }
  // Makes the locked directory the current one (fchdir), so that "." names
  // it from then on wherever it is moved: a directory renamed during the
  // run, with another made at its old path, keeps the run's work and its
  // save, and the other is never written. False with errno set.
  bool enter() const;
  // Why the lock is not held, one line: "another Pelkora is already running
  // in this directory", or the system's words for a directory that cannot
  // be opened.
  const std::string &error() const { return error_; }

private:
  Fd fd_;
  bool held_ = false;
  std::string error_;
};

} // namespace pelkora
