#pragma once
// What the writing and the reading of the session file share: the format's
// lines drawn out below, the header line of each version, the end line
// that closes a record with its checksum, and the lists of entries by the
// tag their lines carry. Kept apart so that the text written and the text
// read are one format, spelt once.
//
//   pelkora session 5
//   written "2026-12-31 09:30"
//   sequence 0
//   next " 103"
//   previous "   500.00"
//   charges "     5.00" "" ""
//   colours 7 0 3 11
//   cursor 0 6 25                       the check page, the cursor's row and column
//   closing " 1,234.56"                 the bank's closing balance typed on the summary
//   statement "jan.csv" 0123456789abcdef  the statement file and its bytes' FNV-1a,
//                                       or "statement" alone for none
//   added 3                             its lines added with Y, by their place
//   charged 4 5                         those added with C
//   unticked 0                          those whose entry was unticked
//   lines 3 "" "2027-01-20" -1500 "" "WIRE FEE"
//                                       each decided line's place and identity:
//                                       id, date, cents, check number, description
//   check "%FB" " 101" "     1.00"      one line per counted entry, in order
//   atm "%00" "    10.00"
//   deposit " " "    20.00"
//   end 0123456789abcdef                FNV-1a of everything before this line
//   change 1 "2026-12-31 09:31"         a record of one change, added at the end
//   cursor 0 7 25
//   next " 104"                         the values that changed, each at most once
//   splice check 1 0 1                  a list's stretch from entry 1: 0 entries
//   check " " " 103" "    12.50"          taken out, the 1 that follows put in
//   end fedcba9876543210                FNV-1a of the record from its first line
//
// Texts are quoted; a byte outside printable ASCII, a quote and a percent
// sign are written as %XX, so a field never written (code 0) and the check
// mark (code 251) come back exactly. Lines end with LF only: the file is the
// program's own, never meant to be edited. Each record after the first
// carries the next sequence number; the first one that does not read back
// whole, and everything after it, is passed over.
//
// The first version of the format held the first record alone, with the
// ticked counts ("marked 1 0 0") where the cursor now stands and the records
// kept from over-long data files ("extra check \"...\"") after the entries;
// it is read, without those, as a file of the first record alone. The
// second had no closing balance: its files are read as of none typed; the
// third had no statement: its files are read as of a run without one; the
// fourth had no lines' identities: its decided lines are known by their
// places alone.

#include "session/session_file.h"

#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace pelkora::session_format {

inline constexpr std::string_view kHeaders[] = {"pelkora session 1\n", "pelkora session 2\n",
                                                "pelkora session 3\n", "pelkora session 4\n",
                                                "pelkora session 5\n"};
inline constexpr std::size_t kHeaderSize = kHeaders[0].size();
inline constexpr int kVersion = static_cast<int>(std::size(kHeaders));
inline constexpr std::string_view kEnd = "end ";
// "end " and the checksum's 16 digits on a line.
inline constexpr std::size_t kEndLineSize = kEnd.size() + 16 + 1;

// The lists of entries by the tag their lines carry, in the order the file
// holds them.
struct TaggedEntries {
  const char *tag;
  std::vector<EntryRecord> SessionRegister::*records;
};
inline constexpr TaggedEntries kTaggedEntries[] = {{"atm", &SessionRegister::atmEntries},
                                                   {"deposit", &SessionRegister::deposits}};

} // namespace pelkora::session_format
