// Program entry: the options, the account directory, the directory lock, the
// terminal and the run; or the undo of the last save.

#include "core/context.h"
#include "shell/key_loop.h"
#include "shell/leaving.h"
#include "shell/options.h"
#include "shell/read_statement.h"
#include "shell/startup.h"
#include "shell/undo.h"
#include "statement/load.h"
#include "storage/checksum.h"
#include "storage/directory_lock.h"
#include "terminal/terminal_backend.h"

#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Exit statuses: 1 for a run that could not go on, 2 for bad arguments.
constexpr int kFailed = 1;
constexpr int kBadArguments = 2;

// Writes a text to standard output; a full disk or a closed pipe is a failure
// the caller must report, not an answer given.
bool writeOut(const std::string &text) {
  return std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0 && !std::ferror(stdout);
}

// A line on stderr, as the program's own.
void sayOnStderr(const std::string &line) {
  std::fprintf(stderr, "pelkora: %s\n", line.c_str());
}

// Says that standard output took no more; the exit status.
int outputRefused() {
  const int error = errno;
  sayOnStderr(std::string("cannot write to standard output: ") + std::strerror(error));
  return kFailed;
}

// Whether `dir` can be the account's directory: nothing where it is one; the
// refusal where something else stands there, or nothing and the run may not
// make it.
std::optional<std::string> refuseDirectory(const fs::path &dir, bool mayCreate) {
  std::error_code error;
  const fs::file_status status = fs::status(dir, error);
  if (fs::is_directory(status))
    return std::nullopt;
  if (fs::exists(status))
    return "'" + dir.string() + "' is not a directory";
  if (!mayCreate)
    return "no account directory '" + dir.string() + "'";
  return std::nullopt;
}

// A new account's directory, made level by level as mkdir -p would, each
// new level open to its owner only like the files within.
std::optional<std::string> makeDirectory(const fs::path &dir) {
  std::error_code error;
  std::vector<fs::path> missing;
  for (fs::path p = dir; !p.empty() && !fs::exists(fs::symlink_status(p, error));
       p = p.parent_path()) {
    missing.push_back(p);
    if (p == p.parent_path())
      break;
  }
  for (auto p = missing.rbegin(); p != missing.rend(); ++p) {
    if (::mkdir(p->c_str(), 0700) != 0) {
      if (errno == EEXIST)
        continue;
      return "cannot make the directory '" + p->string() + "': " + std::strerror(errno);
    }
    // A umask that takes the owner's own bits would leave a level we cannot
    // enter; the mode is set, not asked for.
    if (::chmod(p->c_str(), 0700) != 0)
      return "cannot make the directory '" + p->string() + "' private: " + std::strerror(errno);
  }
  return std::nullopt;
}

// --read-statement: what the file gives on stdout, or its refusal on
// stderr. The exit status.
int printStatement(const pelkora::Options &options) {
  const pelkora::StatementReading reading = pelkora::readStatementOnly(options);
  std::fputs(reading.error.c_str(), stderr);
  if (reading.status != 0 || writeOut(reading.output))
    return reading.status;
  return outputRefused();
}

// The statement the options name, if any, read whole; false when it cannot
// be used, which is said on stderr.
bool readStatement(const pelkora::Options &options,
                   std::optional<pelkora::LoadedStatement> &statement) {
  if (!options.statement)
    return true;
  statement.emplace();
  statement->file = options.statement->string();
  // The terminal is not the program's yet: a long read is said on stderr.
  const pelkora::StatementOptions read = pelkora::statementOptions(options);
  std::string bytes;
  if (auto error = pelkora::loadStatement(*options.statement, read, statement->statement, &bytes)) {
    std::fputs(pelkora::statementRefusal(statement->file, *error).c_str(), stderr);
    return false;
  }
  statement->checksum = pelkora::checksum(bytes);
  return true;
}

// Locks `dir` for this run and works in it from then on by the locked
// descriptor, not by a path that another directory could take over: a
// directory moved during the run keeps its work and its save. Why not, in
// words.
std::optional<std::string> lockAndEnter(const fs::path &dir,
                                        std::optional<pelkora::DirectoryLock> &lock) {
  lock.emplace(dir);
  if (!lock->held())
    return lock->error();
  if (!lock->enter())
    return std::string("cannot enter the data directory: ") + std::strerror(errno);
  return std::nullopt;
}

// Where the run works once it has entered its directory.
const fs::path kEntered = ".";

// A new account's directory, made and locked once the terminal can be used;
// the making is noted for stderr. Throws what stops the run.
void makeNewAccount(const fs::path &dir, std::optional<pelkora::DirectoryLock> &lock,
                    std::vector<std::string> &notes) {
  if (auto error = makeDirectory(dir))
    throw std::runtime_error(*error);
  notes.push_back("making the directory '" + dir.string() + "' for a new account");
  if (auto error = lockAndEnter(dir, lock))
    throw std::runtime_error(*error);
}

// Start-up, then the main key loop, which hands the start's own panels (the
// title, the offer of unsaved work) their keys too. The exit status; the
// run's lines for stderr go into `notes`. Throws what stops the run.
int runAccount(pelkora::TerminalBackend &backend, bool newAccount,
               std::optional<pelkora::LoadedStatement> statement,
               std::optional<std::int64_t> closing, std::vector<std::string> &notes) {
  pelkora::Console console(backend);
  pelkora::Context ctx(console);
  ctx.dataDir = kEntered;
  ctx.statement = std::move(statement);
  // With a file, --closing went into its statement.
  if (!ctx.statement)
    ctx.closingOption = closing;
  const auto obstacles =
      newAccount ? pelkora::Obstacles::NotLookedFor : pelkora::Obstacles::LookedFor;
  if (auto error = pelkora::startUp(ctx, obstacles))
    throw std::runtime_error(*error);
  const int status = pelkora::mainKeyLoop(ctx);
  notes.insert(notes.end(), ctx.notesAtExit.begin(), ctx.notesAtExit.end());
  return status;
}

// The run in the terminal, a new account's directory made first. The exit
// status.
int runInTerminal(const fs::path &dir, bool newAccount, std::optional<pelkora::DirectoryLock> &lock,
                  std::optional<pelkora::LoadedStatement> statement,
                  std::optional<std::int64_t> closing) {
  // Lines for stderr once the terminal is given back, on every way out.
  std::vector<std::string> notes;
  std::optional<std::string> failure;
  int finalStatus = 0;
  try {
    // The terminal first: where it cannot be used, or is too small and
    // left with Esc, no file is touched.
    pelkora::TerminalBackend backend;
    backend.waitForFullSize();
    if (newAccount)
      makeNewAccount(dir, lock, notes);
    finalStatus = runAccount(backend, newAccount, std::move(statement), closing, notes);
  } catch (const pelkora::RunInterrupted &interruption) {
    // Ended at the size notice: nothing was loaded or typed.
    finalStatus = pelkora::exitStatusFor(interruption.event);
  } catch (const std::exception &e) {
    // The backend is gone by now and the terminal is restored.
    failure = e.what();
    finalStatus = kFailed;
  }
  // Said once the terminal is restored, where it stays readable.
  for (const std::string &note : notes)
    sayOnStderr(note);
  if (failure)
    sayOnStderr(*failure);
  return finalStatus;
}

// --help or --version on stdout; the exit status.
int showHelpOrVersion(const pelkora::Options &options) {
  const std::string text =
      options.help ? pelkora::helpText() : std::string("pelkora " PELKORA_VERSION "\n");
  return writeOut(text) ? 0 : outputRefused();
}

// The run in the account's directory, or the undo of its last save. The
// exit status.
int runInDirectory(const pelkora::Options &options,
                   std::optional<pelkora::LoadedStatement> statement) {
  // An undo in a directory that does not exist has nothing to put back: it
  // is not made for it. A new account's directory is made only once the run
  // can start: a wrong TERM, a redirected input or Esc at the size notice
  // leaves nothing behind.
  const fs::path dir = options.directory.value_or(".");
  std::error_code missing;
  const bool newAccount = !options.undo && !fs::exists(fs::symlink_status(dir, missing));
  if (auto error = refuseDirectory(dir, !options.undo)) {
    sayOnStderr(*error);
    return kFailed;
  }

  // One copy per directory: a second one would write over the first's save.
  std::optional<pelkora::DirectoryLock> lock;
  if (!newAccount) {
    if (auto error = lockAndEnter(dir, lock)) {
      sayOnStderr(*error);
      return kFailed;
    }
    if (options.undo) {
      pelkora::FileOps ops;
      return pelkora::runUndo(kEntered, stdin, stdout, stderr, pelkora::localNow(), ops);
    }
    // Before the terminal, so that the refusal is a plain line on stderr.
    if (auto obstacle = pelkora::findStartObstacle(kEntered)) {
      sayOnStderr(*obstacle);
      return kFailed;
    }
  }
  return runInTerminal(dir, newAccount, lock, std::move(statement), options.closing);
}

} // namespace

int main(int argc, char **argv) {
  // A write beyond the file-size limit fails like any other write error.
  std::signal(SIGXFSZ, SIG_IGN);
  pelkora::Options options;
  if (auto error = pelkora::parseOptions(argc, argv, options)) {
    // As GNU programs do: what was wrong, then where to read more.
    sayOnStderr(*error);
    std::fputs(pelkora::kUsageLine, stderr);
    return kBadArguments;
  }
  if (options.help || options.version)
    return showHelpOrVersion(options);
  if (options.readStatement)
    return printStatement(options);

  // The statement before anything else: a file that cannot be used is
  // refused before the terminal or the account directory is touched.
  std::optional<pelkora::LoadedStatement> statement;
  if (!readStatement(options, statement))
    return kFailed;
  return runInDirectory(options, std::move(statement));
}
