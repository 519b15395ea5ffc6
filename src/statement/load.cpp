#include "statement/load.h"

#include "statement/csv_reader.h"
#include "statement/ofx_reader.h"
#include "statement/ofx_scan.h"
#include "system/descriptor.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace pelkora {

std::optional<std::string> readStatement(std::string_view bytes, const StatementOptions &options,
                                         Statement &out) {
  if (bytes.find_first_not_of(" \t\r\n") == std::string_view::npos)
    return "it is empty";
  // No statement a bank exports as text holds a byte of code 0, except in
  // UTF-16, which has one in every other byte of its ASCII text.
  const std::string_view start = bytes.substr(0, 2);
  const std::size_t zero = bytes.find('\0');
  if (start == "\xFF\xFE" || start == "\xFE\xFF" ||
      (zero != std::string_view::npos && zero < 2 && bytes.size() > 3 && bytes[zero + 2] == '\0'))
    return "it is in UTF-16; save or export it again as UTF-8";
  if (zero != std::string_view::npos)
    return "it is not a text file (it holds bytes of code 0)";
  if (auto other = otherKindOfFile(bytes))
    return other;
  auto error =
      looksLikeOfx(bytes)
          ? readOfxStatement(bytes, out,
                             {options.account, kOfxTimeLimit, kOfxSlowRead, options.onSlowRead})
          : readCsvStatement(bytes, options.columns, out, options.closing);
  if (error)
    return error;
  if (options.closing) {
    out.closingBalance = options.closing;
    out.closingFrom = "given with --closing";
  }
  if (out.closingBalance)
    out.noClosingBalance.clear();
  else if (out.noClosingBalance.empty())
    out.noClosingBalance = "it gives no closing balance; " + std::string(kGiveClosingBalance);
  return std::nullopt;
}

std::optional<std::string> loadStatement(const std::filesystem::path &path,
                                         const StatementOptions &options, Statement &out,
                                         std::string *bytesRead) {
  // Not blocking on a pipe or a device someone named by mistake.
  const Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid())
    return std::strerror(errno);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
    return "not a regular file; save the statement from the bank's site as a file and give "
           "its name";
  if (static_cast<std::uintmax_t>(info.st_size) > kMaxStatementBytes)
    return "larger than " + std::to_string(kMaxStatementBytes / (1024 * 1024)) +
           " MB, too large for a statement";
  // A file that grows while it is read is held to the same bound.
  FileOps ops;
  std::string bytes;
  if (!readAll(ops, fd.get(), kMaxStatementBytes, bytes, static_cast<std::size_t>(info.st_size)))
    return errno == EFBIG ? "too large for a statement" : std::strerror(errno);
  auto error = readStatement(bytes, options, out);
  if (bytesRead)
    *bytesRead = std::move(bytes);
  return error;
}

} // namespace pelkora
