#pragma once
// The private directory (0700) libofx makes its temporary copy of the
// user's bank file in, under TMPDIR, named for the run that made it:
//
//   pelkora-ofx-PID-START-XXXXXX
//
// PID is the program's process id, START its start time as the system
// keeps it (clock ticks since boot), XXXXXX what mkdtemp makes unique. A
// run removes its own after the read however it ends, but one killed
// outright (SIGKILL, the memory killer) cannot: so before each read, those
// of this user whose run is gone are removed, the copy in them too. A run
// is gone when no process has its pid, or the one that has it started at
// another time (the pid was given again). Only directories of exactly that
// name, owned by this user, are touched, and no link is followed: a link
// named so is left, and a link inside is removed itself, never what it
// leads to.

#include "system/descriptor.h"
#include "system/file_ops.h"

#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>

namespace pelkora {

// The start time of the process `pid`, in clock ticks since boot; nothing
// where there is no such process or /proc does not say.
std::optional<std::uint64_t> processStartTime(pid_t pid);

// Removes the directory `name` of the directory `parentFd` with everything
// in it, without following a link, its own name included; nothing deeper
// than a few levels is gone into (libofx makes one file). False where
// something is left.
bool removeDirectoryAt(FileOps &ops, int parentFd, const std::string &name);

// One read's private directory, made in `base` once the directories runs
// that are gone left there are removed; removed with all in it when this
// goes out of scope.
class OfxDirectory {
public:
  OfxDirectory(FileOps &ops, const std::string &base);
  ~OfxDirectory();
  OfxDirectory(const OfxDirectory &) = delete;
  OfxDirectory &operator=(const OfxDirectory &) = delete;

  // 0, or the error number of why it could not be made.
  int error() const { return error_; }
  // Its path, under `base` as given.
  const std::string &path() const { return path_; }

private:
  FileOps &ops_;
  Fd base_;
  std::string name_;
  std::string path_;
  int error_ = 0;
};

} // namespace pelkora
