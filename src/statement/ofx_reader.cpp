#include "statement/ofx_reader.h"

#include "statement/ofx_answer_read.h"
#include "statement/ofx_child.h"
#include "statement/ofx_scan.h"
#include "statement/statement.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace pelkora {

namespace {

// --- Finding the reader ---------------------------------------------------

#if !defined(PELKORA_OFX_HELPER) || !defined(PELKORA_OFX_HELPER_FROM_BINDIR)
#error "the build names where pelkora-ofx is installed (CMakeLists.txt)"
#endif

// The program that runs libofx, pelkora-ofx (ofx/pelkora_ofx.cpp), found
// only where this build puts it, by absolute paths from the program's own
// location, never on the PATH: where the installation lays it out beside
// the program (PELKORA_OFX_HELPER_FROM_BINDIR, relative to the directory of
// the program's file, so a package installed under another prefix than the
// build's still finds it), the program's own directory (the build tree),
// and last the absolute path the build was configured to install it at.
std::vector<std::string> ofxHelperCandidates() {
  std::vector<std::string> candidates;
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self);
  if (n > 0 && static_cast<std::size_t>(n) < sizeof self) { // not cut short
    const std::filesystem::path dir =
        std::filesystem::path(std::string(self, static_cast<std::size_t>(n))).parent_path();
    candidates.push_back((dir / PELKORA_OFX_HELPER_FROM_BINDIR).lexically_normal().string());
    candidates.push_back((dir / "pelkora-ofx").string());
  }
  candidates.emplace_back(PELKORA_OFX_HELPER);
  return candidates;
}

// The first candidate that is an absolute path to a regular file this user
// may run; empty when none is.
std::string firstRunnable(const std::vector<std::string> &candidates) {
  for (const std::string &candidate : candidates) {
    struct stat info {};
    if (!candidate.empty() && candidate[0] == '/' && ::stat(candidate.c_str(), &info) == 0 &&
        S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return "";
}

// The reader this run can start, in `helper`; the reason in words when
// there is none, naming where the installation puts it.
std::optional<std::string> findReader(std::string &helper) {
  const std::vector<std::string> candidates = ofxHelperCandidates();
  helper = firstRunnable(candidates);
  if (!helper.empty())
    return std::nullopt;
  return "the OFX reader pelkora-ofx is missing from " +
         std::filesystem::path(candidates.front()).parent_path().string() + " (reinstall pelkora)";
}

} // namespace

bool looksLikeOfx(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
    bytes.remove_prefix(3);
  const auto start = bytes.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos)
    return false;
  const std::string_view head = bytes.substr(start, 1024);
  return head.rfind("OFXHEADER", 0) == 0 || head.rfind("<?xml", 0) == 0 ||
         head.rfind("<?XML", 0) == 0 || head.rfind("<OFX>", 0) == 0 ||
         head.find("<OFX>") != std::string_view::npos;
}

std::string ofxDtdDirectory() {
  std::vector<std::string> candidates;
#ifdef PELKORA_OFX_DTD_DIR
  candidates.emplace_back(PELKORA_OFX_DTD_DIR);
#endif
  if (const char *named = std::getenv("OFX_DTD_PATH"))
    candidates.emplace_back(named);
  for (const char *dir :
       {"/usr/share/libofx7/libofx/dtd", "/usr/share/libofx/dtd", "/usr/local/share/libofx/dtd"})
    candidates.emplace_back(dir);
  for (std::string dir : candidates) {
    if (dir.empty())
      continue;
    if (dir.back() != '/')
      dir.push_back('/');
    std::error_code ec;
    if (std::filesystem::is_regular_file(dir + "ofx160.dtd", ec) &&
        std::filesystem::is_regular_file(dir + "ofx201.dtd", ec))
      return dir;
  }
  return "";
}

namespace {

// What the scan refuses before libofx is run.
std::optional<std::string> scanRefusal(const OfxScan &scan) {
  if (!scan.closed)
    return "it ends before its closing </OFX> tag (cut short?); download the statement again";
  if (scan.transactions > kMaxStatementLines)
    return "it holds " + std::to_string(scan.transactions) + " transactions, more than the " +
           std::to_string(kMaxStatementLines) + " a statement may have; download a shorter " +
           "period, such as a month";
  return scan.refusal;
}

// The reader run on the scan's copy, its answer in `text`; `helper` is the
// reader found.
std::optional<std::string> runOnCopy(const OfxScan &scan, const OfxReadOptions &options,
                                     std::string &helper, std::string &text) {
  const std::string dtdDir = ofxDtdDirectory();
  if (dtdDir.empty())
    return "libofx's DTD files (ofx160.dtd) are missing; install libofx7";
  if (auto error = findReader(helper))
    return error;
  return runOfxReader(scan.copy, helper, dtdDir, options, text);
}

} // namespace

std::optional<std::string> readOfxStatement(std::string_view bytes, Statement &out,
                                            const OfxReadOptions &options) {
  out = Statement{};
  const OfxScan scan = scanOfx(bytes);
  if (auto error = scanRefusal(scan))
    return error;
  std::string helper, text;
  if (auto error = runOnCopy(scan, options, helper, text))
    return error;
  Answered answered;
  if (!parseAnswer(text, scan, answered))
    return "the OFX reader " + helper + " answered in a form it should not (reinstall pelkora)";
  return statementOfAnswer(answered, scan, options.account, out);
}

} // namespace pelkora