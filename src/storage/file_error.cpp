/*
 * Builds both kinds of FileError, told apart by their number, and words either as one line.
 */
#include "storage/file_error.h"

#include "system/file_ops.h"

#include <utility>

namespace pelkora {

std::string describe(const FileError &error) {
  return error.file + ": " + error.reason;
}

FileError systemError(const std::string &file, int errorNumber) {
  return {file, errorText(errorNumber), errorNumber};
}

FileError fileProblem(const std::string &file, std::string reason) {
  // The 0 makes isSystemError() answer false; `committed`, not given here, stays false.
  return {file, std::move(reason), 0};
}

} // namespace pelkora
