#pragma once
// The session file: everything the lists hold as this run has them, not yet
// saved, kept in .pelkora/ as it is typed, so that a killed run, a crash or
// a closed terminal loses at most the field being typed. Each change goes
// into kSessionLatestFile at once, renamed into place whole but left to the
// system to put on disk; a few seconds later the same text goes into
// kSessionFile, flushed to disk, which is what a power cut leaves. The
// newest of the two that reads back whole is the session.

#include "register/register_data.h"
#include "storage/data_files.h"
#include "storage/durable_files.h"
#include "system/file_ops.h"

#include <array>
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

// The part of the register a session keeps: the counted entries with their
// marks, the proposed next number, the charges and the previous balance, the
// colours, the marked counts (a deleted ticked entry stays counted there) and
// the records kept from over-long data files. A field added here is taken
// by sessionPart and compared by sameWork, and gets a case in the test that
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
  std::array<std::int32_t, 3> markedCounts{};
  std::vector<std::string> extraCheckLines;
  std::vector<std::string> extraAtmLines;
  std::vector<std::string> extraDepositLines;
  friend bool operator==(const SessionRegister &, const SessionRegister &) = default;
};

SessionRegister sessionPart(const RegisterData &reg);
// Whether two session parts hold the same work. Unlike ==, an unticked mark
// is the same whether it is a space (a tick taken back) or never written
// (code 0, as the data files give it): a tick made and taken back is no
// unsaved work. Every comparison of the session's work goes through this.
bool sameWork(const SessionRegister &a, const SessionRegister &b);
// A register that starts from `part`, as start-up would have it after
// reading the data files: start values elsewhere, the next number waiting
// in savedNextNumber for the main screen to place.
RegisterData registerFromSession(const SessionRegister &part);

// When a session was written (local time, "2026-12-31 09:30") and its place
// in the run's order of writes.
struct SessionStamp {
  std::string written;
  std::uint64_t sequence = 0;
  friend bool operator==(const SessionStamp &, const SessionStamp &) = default;
};

// The file's text: a header line naming the program and the format's
// version, one line per value and entry, a closing line with a checksum.
std::string sessionText(const SessionRegister &part, const SessionStamp &stamp);

struct ParsedSession {
  // Foreign: not a session file of this program (or of a later version).
  enum class Status { Valid, Damaged, Foreign };
  Status status = Status::Damaged;
  SessionRegister part;
  SessionStamp stamp;
};
ParsedSession parseSession(std::string_view bytes);

// Longest session file read: the longest register with the most records
// kept from over-long data files, written out.
inline constexpr std::size_t kMaxSessionBytes = std::size_t{8} << 20;

// What is left in .pelkora/ from an earlier run.
struct FoundSession {
  // Empty: no session file, or only empty ones (a save or undo leaves them
  // so until it removes them). Unreadable: a session file that exists but
  // could not be read at all (no permission, not a regular file).
  enum class Kind { None, Valid, Damaged, Unreadable };
  Kind kind = Kind::None;
  ParsedSession session; // for Valid
  // For Valid: it is the flushed kSessionFile's, not only the latest file's.
  bool flushed = false;
  std::string bytes; // for Valid and Damaged: the file's content
  std::string why;   // for Damaged and Unreadable, in words
  // The session files that stood there, empty ones included.
  std::vector<std::string> names;
};
FoundSession findSession(const std::filesystem::path &dir, FileOps &ops);

// Writes `text` as kSessionLatestFile, or flushed to disk as kSessionFile,
// making .pelkora/ when it is missing.
std::optional<FileError> writeSessionFile(const std::filesystem::path &dir, std::string_view text,
                                          bool flush, FileOps &ops);
// Keeps `bytes` as `name` (kSessionSetAsideFile, kSessionDamagedFile),
// flushed to disk, then removes the session files.
std::optional<FileError> setSessionAside(const std::filesystem::path &dir, std::string_view bytes,
                                         const std::string &name, FileOps &ops);
// Removes the session files; what cannot be removed is left as it is.
void removeSessionFiles(const std::filesystem::path &dir, FileOps &ops);
// Removes those of them that are empty, as a save or an undo leaves them,
// and an empty session kept beside the previous set (an undo of a run that
// left no unsaved work keeps one so).
void removeEmptySessionFiles(const std::filesystem::path &dir, FileOps &ops);

// What a session holds that the data files do not, in words: "3 checks, 1
// deposit and 5 ticks"; "Changes" when it is nothing that can be counted
// (entries in another order, the next number, a charge typed as zero), a
// phrase of its own rather than the start of a list.
std::string unsavedWork(const SessionRegister &session, const SessionRegister &files);

} // namespace pelkora
