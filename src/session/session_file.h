#pragma once
// The session file: everything the lists hold as this run has them, not yet
// saved, kept in .pelkora/session as it is typed, so that a killed run, a
// crash or a closed terminal loses at most the field being typed. The file
// begins with one whole record of the register; each later change adds a
// record of what it changed at the file's end, and the file is flushed to
// disk when the typing pauses. The session is the register after the last
// whole record: one cut short by a kill or a power cut is passed over.
//
// Defined by concern: the file's text written in session_text.cpp and read
// in session_read.cpp, what is work and its words in session_work.cpp, the
// files on disk in session_disk.cpp.

#include "register/register_data.h"
#include "storage/data_files.h"
#include "storage/durable_files.h"
#include "storage/reconciled_lines.h"
#include "system/file_ops.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelkora {

// Where a session the user chose not to carry on with is kept, and one that
// could not be read; each holds the last one set aside.
inline constexpr const char *kSessionSetAsideFile = ".pelkora/session.set-aside";
inline constexpr const char *kSessionDamagedFile = ".pelkora/session.damaged";

// A line decided about, by its place in the file and by what tells it in
// another file (the file changed since, a later download): the identity
// the lines reconciled before know a line by, in the form they hold it.
struct SessionLine {
  std::uint32_t place = 0;
  RememberedLine line; // its month empty, its count 1
  friend bool operator==(const SessionLine &, const SessionLine &) = default;
};

// The statement file a run was begun with, as far as the session keeps it:
// the file as named and a checksum of its bytes, which tells the same file
// at a later start, and what the user decided about its lines, each by its
// place in the file: those added with Y (an entry of a list), those added
// with C (into the miscellaneous charge) and those whose entry was
// unticked since the file ticked it; and the identity of each line decided
// about (of all but one no file can hold). Each list is in rising order.
struct SessionStatement {
  std::string file; // empty: the run had no statement
  std::uint64_t checksum = 0;
  std::vector<std::uint32_t> added, charged, unticked;
  std::vector<SessionLine> lines;
  friend bool operator==(const SessionStatement &, const SessionStatement &) = default;
};
// The most lines a statement has; a line's place in the file is below it.
inline constexpr std::size_t kMaxSessionStatementLines = 5000;
// The longest name of a statement file kept.
inline constexpr std::size_t kMaxStatementNameBytes = 4096;

// The part of the register a session keeps: the counted entries with their
// marks, the proposed next number, the charges and the previous balance, the
// colours and the bank's closing balance typed on the summary, and the
// statement the work was begun with. The ticked counts are worked out
// from the marks, and the records kept from over-long data files are the files' own, never changed
// by a run, so a session holds neither. A field added here is taken by
// sessionPart and compared by sameWork, and gets a case in the test that
// holds the two to each other.
struct SessionRegister {
  std::vector<CheckRecord> checks;
  std::vector<EntryRecord> atmEntries;
  std::vector<EntryRecord> deposits;
  FixedText<4> nextNumber;
  std::string previousBalance;
  std::string serviceCharge;
  std::string miscellaneousCharge;
  std::string automaticWithdrawal;
  ColourSettings colours{};
  std::string closingBalance;
  SessionStatement statement;
  friend bool operator==(const SessionRegister &, const SessionRegister &) = default;
};

SessionRegister sessionPart(const RegisterData &reg);
// Whether two session parts hold the same work: whether saving one or
// showing it would differ from the other. Unlike ==, an unticked mark is the
// same whether it is a space (a tick taken back) or never written (code 0,
// as the data files give it), a charge or previous balance blank or of .00
// the same as none (a value of the Other panel stored as it was left, or
// typed and taken back to nothing: the save writes the same files), and a
// statement of which nothing was decided the same as none. Every comparison
// of the session's work goes through this.
bool sameWork(const SessionRegister &a, const SessionRegister &b);
// A register that starts from `part`, as start-up would have it after
// reading the data files: start values elsewhere, the records kept from
// over-long files taken from `files`, the ticked counts from the marks and
// the next number waiting in savedNextNumber for the main screen to place.
RegisterData registerFromSession(const SessionRegister &part, const RegisterData &files);

// Where the work stood when a record was written: the check page on screen
// and the field under the cursor. Not work itself: a record is written for
// a change, and takes the place along.
struct SessionCursor {
  std::int32_t page = 0;
  std::int32_t row = 0;
  std::int32_t column = 0;
  friend bool operator==(const SessionCursor &, const SessionCursor &) = default;
};
SessionCursor cursorOf(const RegisterData &reg);

// When a record was written (local time, "2026-12-31 09:30") and its place
// among the records of its file, from 0 for the whole record at its start.
struct SessionStamp {
  std::string written;
  std::uint64_t sequence = 0;
  friend bool operator==(const SessionStamp &, const SessionStamp &) = default;
};

// A file that holds `part` alone: a header line naming the program and the
// format's version, one line per value and entry, a closing line with a
// checksum.
std::string sessionText(const SessionRegister &part, const SessionStamp &stamp,
                        const SessionCursor &cursor);
// The record of a change from `before` to `after`, to add at the end of a
// file whose last record holds `before`: the values that changed and each
// list's changed stretch, closed by a checksum of its own.
std::string changeText(const SessionRegister &before, const SessionRegister &after,
                       const SessionStamp &stamp, const SessionCursor &cursor);

struct ParsedSession {
  // Foreign: not a session file of this program (or of a later version).
  // Damaged: no whole first record, or a whole record (its checksum right)
  // whose lines are not of the format or break its limits, as only a file
  // written by something else can hold.
  enum class Status { Valid, Damaged, Foreign };
  Status status = Status::Damaged;
  SessionRegister part;
  // The last whole record's.
  SessionStamp stamp;
  // None in a file of the first version, which did not keep it.
  std::optional<SessionCursor> cursor;
  // The format's version, 1 to 5, once the header is read.
  int version = 0;
};
ParsedSession parseSession(std::string_view bytes);

// Longest session file read. The program's own file stays far below it (it
// is written anew past kSessionMostBytes); a file of the first version,
// which held the records kept from over-long data files, could come near it.
inline constexpr std::size_t kMaxSessionBytes = std::size_t{8} << 20;

// What is left in .pelkora/ from an earlier run.
struct FoundSession {
  // Empty: no session file, or only empty ones (a save or undo leaves them
  // so until it removes them). Damaged: one that is no whole session, or a
  // regular file too large to be one. Unreadable: a session file that
  // exists but could not be read at all (no permission, not a regular file).
  enum class Kind { None, Valid, Damaged, Unreadable };
  Kind kind = Kind::None;
  ParsedSession session; // for Valid
  std::string bytes;     // for Valid and Damaged: the file's content
  std::string why;       // for Damaged and Unreadable, in words
  // For Damaged: the name of the file too large to be a session, which is
  // set aside as it stands, never read (bytes is empty then).
  std::string tooLarge;
  // The session files that stood there, empty ones included.
  std::vector<std::string> names;
};
// The session of kSessionFile; one of the first version may also stand in
// kSessionLatestFile, which that version wrote first, and the newer of the
// two that read back whole is the session.
FoundSession findSession(const std::filesystem::path &dir, FileOps &ops);
// Flushes the session files that stand, and their folder, to disk: what an
// earlier run left to the system must not wait for the answer to the
// question about it. What cannot be flushed is left as it is.
void syncSessionFiles(const std::filesystem::path &dir, FileOps &ops);

// Keeps `bytes` as `name` (kSessionSetAsideFile, kSessionDamagedFile),
// flushed to disk, then removes the session files.
std::optional<FileError> setSessionAside(const std::filesystem::path &dir, std::string_view bytes,
                                         const std::string &name, FileOps &ops);
// Sets the damaged session `found` aside as kSessionDamagedFile: its bytes,
// or the file too large to read renamed to it; then removes the session
// files.
std::optional<FileError> setDamagedSessionAside(const std::filesystem::path &dir,
                                                const FoundSession &found, FileOps &ops);
// Removes the session files; what cannot be removed is left as it is.
void removeSessionFiles(const std::filesystem::path &dir, FileOps &ops);
// Removes those of them that are empty, as a save or an undo leaves them,
// and an empty session kept beside the previous set (an undo of a run that
// left no unsaved work keeps one so).
void removeEmptySessionFiles(const std::filesystem::path &dir, FileOps &ops);

// What a session holds that the data files do not, in words that begin a
// sentence: "3 checks, 1 deposit and 5 ticks", "The next check number",
// each kind of difference named so that carrying on brings in nothing the
// words leave out; "Changes" where there is none of them, a phrase of its
// own rather than the start of a list.
std::string unsavedWork(const SessionRegister &session, const SessionRegister &files);

} // namespace pelkora
