#pragma once
// The four data files that carry the register from one run to the next:
// Checks.dta, Atm.dta, Dep.dta and Pelk.cfg in the data directory.

#include "register/register_data.h"
#include "storage/durable_files.h"
#include "storage/whole_files.h"
#include "system/file_ops.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelkora {

inline constexpr const char *kChecksFile = "Checks.dta";
inline constexpr const char *kAtmFile = "Atm.dta";
inline constexpr const char *kDepositFile = "Dep.dta";
inline constexpr const char *kConfigFile = "Pelk.cfg";
// Where a save at quit keeps the set of four files it replaced, and the
// history every save at quit and every undo appends to.
inline constexpr const char *kPreviousFolder = ".pelkora/previous";
inline constexpr const char *kHistoryFile = "Reconciled.txt";
// The session files (their content is the session layer's): the work of a
// run as typed, left to the system to write out and flushed to disk a few
// seconds later, and the one kept beside the previous set by a save. A save
// and an undo change them in the same change as the data files.
inline constexpr const char *kSessionFile = ".pelkora/session";
inline constexpr const char *kSessionLatestFile = ".pelkora/session.latest";
inline constexpr const char *kKeptSessionFile = ".pelkora/previous/session";
// The lines of the statements that saves reconciled (reconciled_lines.h),
// the copy kept beside the previous set by the save that changed it, and
// where one that cannot be read is set aside. A save and an undo change
// the first two in the same change as the data files.
inline constexpr const char *kReconciledLinesFile = ".pelkora/reconciled-lines";
inline constexpr const char *kKeptReconciledLinesFile = ".pelkora/previous/reconciled-lines";
inline constexpr const char *kReconciledLinesDamagedFile = ".pelkora/reconciled-lines.damaged";

// A data file the loader could not take whole: reading it by the reading
// rules dropped or changed something it held (an end-of-file byte in the
// middle, a quote that never closes, an item too long for its field, items
// without quotes that split an amount, a balance too large to hold).
struct DamagedFile {
  std::string name;  // "Checks.dta"
  int line = 0;      // the first line, from 1, whose content did not survive
  std::string bytes; // the file as it was on disk
  // Where the save that replaced it kept it, once that save took effect.
  std::string keptAs;
};

// What a data file held when a run read it, so that its save can tell
// whether another program has changed the file since.
struct FileStamp {
  bool present = false;
  std::uint64_t size = 0;
  std::uint64_t sum = 0;
  friend bool operator==(const FileStamp &, const FileStamp &) = default;
};
// The stamp of a file as read (a missing one's, for one not read).
FileStamp stampOf(const FileRead &read);

// The first line of `original` (from 1) that `rewritten`, the same file
// written back from what was read of it, does not hold as it was; 0 when
// every line survives. A line is compared item by item; the kind of line
// end, blank lines, blanks around or inside an item at either end, the
// quotes around an item and end-of-file bytes with nothing after them are
// form, not content (a file saved without quotes loses nothing by that).
int firstLostLine(std::string_view original, std::string_view rewritten);

// The limits the reading rules hold a register's texts to, for whatever
// else brings texts in that stand for the files (the session file): what
// passes them is what a data file can give and a save writes back as it was.
// A text a quoted item carries as it is: none of the bytes the files write
// as a blank (code 0, the double quote, code 26), and no line end, which
// would split the record's line.
bool carriedAsIs(std::string_view text);
// A list's amount as the reader holds it: blank, or the display form of
// 0.00 to 99,999.99 in its 9 characters.
bool heldAsListAmount(std::string_view text);
// The previous balance as the reader holds it: blank, or the display form
// of an amount of either sign and at most 15 digits before the point.
bool heldAsBalance(std::string_view text);

// The four files' names in the order above, under `folder` when one is given.
std::vector<std::string> registerFileNames(std::string_view folder = {});
// The four files with the bytes the register gives them, in that order.
std::vector<FileBytes> registerFiles(const RegisterData &reg);
// Every file a save or an undo may change: the four, the four kept under
// kPreviousFolder, the history, the session files and the reconciled lines
// with their kept copy. What an interrupted
// save is looked for by.
std::vector<std::string> savedFileNames();

// The exact bytes of each file for a register (CR LF line ends, quoted texts,
// marked entries left out, records kept from an over-long file appended).
std::string checksFileText(const RegisterData &reg);
std::string atmFileText(const RegisterData &reg);
std::string depositFileText(const RegisterData &reg);
std::string configFileText(const RegisterData &reg);

// Reading one file's bytes into the register by the reading rules; a file
// that ends early leaves the fields it did not reach unchanged.
void readChecksFile(std::string_view bytes, RegisterData &reg);
void readAtmFile(std::string_view bytes, RegisterData &reg);
void readDepositFile(std::string_view bytes, RegisterData &reg);
void readConfigFile(std::string_view bytes, RegisterData &reg);

// For each file that holds entries beyond what its list takes (more than 200
// checks, more than 20 ATM withdrawals or deposits), the words that say how
// many: they are kept in the file and written back, but never shown, and
// the balances leave them out.
std::vector<std::string> entriesBeyondTheLists(const RegisterData &reg);

// Writes all four files from the register as one change: after a crash at
// any moment the next start finds all old files or all new ones. On failure
// the old files are untouched and the result is the error in words
// ("Read-only file system"; "Checks.dta: not a regular file" for a problem
// with one file), otherwise nothing.
std::optional<std::string> saveRegister(const RegisterData &reg, const std::filesystem::path &dir);
std::optional<std::string> saveRegister(const RegisterData &reg, const std::filesystem::path &dir,
                                        FileOps &ops);

// First finishes or rolls back a save that a crash interrupted, then creates
// those of the four files that do not exist, each with the content the
// register gives it; never touches a file that exists. On failure the error
// in words ("cannot create Atm.dta: Permission denied").
std::optional<std::string> createMissingFiles(const RegisterData &reg,
                                              const std::filesystem::path &dir);
std::optional<std::string> createMissingFiles(const RegisterData &reg,
                                              const std::filesystem::path &dir, FileOps &ops);

// Reads all four files into the register, all or nothing: a file that exists
// but cannot be taken as a register (unreadable, not a regular file, larger
// than 1 MiB, a link to another user's file) leaves the register as it was
// and gives the error in words ("cannot read Checks.dta: Permission
// denied"). Start-up must stop on that error: going on would write the start
// values over the file at the next save. A missing file is skipped and its
// fields keep their values. Each file not read whole is added to `damaged`
// when one is given, and the stamp of each of the four, in their order, to
// `stamps`.
std::optional<std::string> readRegisterFiles(RegisterData &reg, const std::filesystem::path &dir);
std::optional<std::string> readRegisterFiles(RegisterData &reg, const std::filesystem::path &dir,
                                             FileOps &ops,
                                             std::vector<DamagedFile> *damaged = nullptr,
                                             std::vector<FileStamp> *stamps = nullptr);

} // namespace pelkora
