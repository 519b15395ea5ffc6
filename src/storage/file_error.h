#pragma once
// What every operation on the account directory's files answers when it
// cannot do its work: which file, and why, in words and as the system's
// error number where the system gave one.

#include <string>

namespace pelkora {

// A system error gives the system's words ("No space left on device") and
// its number; otherwise the reason is a phrase about the file ("not a
// regular file") and the number is 0.
struct FileError {
  std::string file;
  std::string reason;
  int errorNumber = 0;
  // The change had been committed when this happened: it has taken effect,
  // and the next save or start finishes what is left of it.
  bool committed = false;

  bool isSystemError() const { return errorNumber != 0; }
};

// "Checks.dta: Permission denied".
std::string describe(const FileError &error);

// The error of a system call on `file` that failed with `errorNumber`.
FileError systemError(const std::string &file, int errorNumber);
// What is wrong with `file` in the program's own words.
FileError fileProblem(const std::string &file, std::string reason);

} // namespace pelkora
