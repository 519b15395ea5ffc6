#pragma once
// The journal of a change: what it does to each file, written whole under
// its temporary name and renamed into place, which is the moment the change
// happens. This is its text, written and read back; it reads back only
// whole, as written, or not at all.
//
//   pelkora journal 2
//   put 41 0123456789abcdef 436865636b732e647461   a file replaced by its temporary,
//                                                  which holds 41 bytes of that checksum
//   append 2048 52650d0a 5265636f6e63696c65642e747874
//                                                  bytes added after the file's old length
//   remove 2e70656c6b6f72612f73657373696f6e        a file removed
//   end 3 0123456789abcdef                         the count of files, FNV-1a of all above
//
// Paths and appended bytes are written in hexadecimal, so any byte a link's
// target or a record may hold survives. A journal of version 1 (an earlier
// Pelkora's: a bare path for a file replaced, "append LENGTH PATH" for one
// whose temporary holds the bytes to add) still reads back, so that a save
// it cut short is finished by its own rules.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelkora {

// The journal's name in the data directory, and the temporary it is
// written under.
inline constexpr const char *kJournal = ".pelkora-journal";
inline constexpr const char *kJournalTemp = ".pelkora-journal.new";
// Longest journal read back, and so written: a change whose journal would
// be longer is refused before it begins. One this program writes lists a
// dozen files and a history record of a few kilobytes.
inline constexpr std::size_t kMaxJournalBytes = std::size_t{256} * 1024;

// What a change does to one file.
enum class JournalStep {
  // Replaced by its temporary, which holds `size` bytes of checksum `sum`:
  // a temporary that holds anything else is no part of this change.
  Put,
  // `bytes` written after the file's first `appendAt` bytes, the file made
  // when it is missing.
  Append,
  // Removed, whatever stands at its name.
  Remove,
  // A version 1 journal's: its temporaries reached the disk before it took
  // its name, so each is put in place whatever it holds; one that appends
  // holds the bytes to write after `appendAt`. Never written.
  PutTemp,
  AppendTemp,
};

struct JournalEntry {
  JournalStep step = JournalStep::Put;
  std::string path;
  std::uint64_t size = 0, sum = 0; // Put
  std::uint64_t appendAt = 0;      // Append
  std::string bytes;               // Append
  friend bool operator==(const JournalEntry &, const JournalEntry &) = default;
};

// The Put entry for a file whose new bytes are `bytes`.
JournalEntry putEntry(std::string path, std::string_view bytes);

// The journal's text for `entries`, none of them a version 1 step.
std::string journalText(const std::vector<JournalEntry> &entries);
// The entries of a journal's text; nothing for a text that is not a whole
// journal, as a torn or changed one is not.
std::optional<std::vector<JournalEntry>> parseJournal(std::string_view text);

} // namespace pelkora
