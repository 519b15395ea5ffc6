#pragma once
// The journal of a change: the list of the files it puts in place, written
// whole under its temporary name and renamed into place, which is the
// moment the change happens. This is its text, written and read back; it
// reads back only whole, as written, or not at all.
//
//   pelkora journal 1
//   436865636b732e647461                       a file replaced, by its path in hexadecimal
//   append 2048 5265636f6e63696c65642e747874   a file appended to, at its old length
//   end 2 0123456789abcdef                     the count of files, FNV-1a of all above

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
// Longest journal read back; one this program writes lists a few files.
inline constexpr std::size_t kMaxJournalBytes = std::size_t{64} * 1024;

// One line of a journal: a file to be replaced by its temporary, or, with
// `appendAt` (its length before the change), one to get its temporary's
// bytes written after that length. A file to append to that does not exist
// yet is simply put in place, so that it is made with the temporary's mode
// and owner.
struct JournalEntry {
  std::string path;
  std::optional<std::uint64_t> appendAt;
  friend bool operator==(const JournalEntry &, const JournalEntry &) = default;
};

// The journal's text for `entries`. A path is written in hexadecimal, so
// any byte a link's target may hold survives.
std::string journalText(const std::vector<JournalEntry> &entries);
// The entries of a journal's text; nothing for a text that is not a whole
// journal, as a torn or changed one is not.
std::optional<std::vector<JournalEntry>> parseJournal(std::string_view text);

} // namespace pelkora
