#pragma once
// The lines of the bank's statements that saves at quit reconciled, kept in
// the account's directory, so that a later statement file holding them
// again (a download of "the last 90 days" overlaps last month's) is known
// to: each line with the month of the save that reconciled it, counted
// where one statement held the same line more than once (two coffees of the
// same price on one day), and the last date of the statement last
// reconciled. A file of the program's own, changed only by a save at quit
// with a statement and by an undo, in the same change as the data files;
// its last line carries a checksum, and it holds the saves of the last
// kKeptMonths months and kMaxRememberedLines lines at most, the oldest
// dropped first.

#include "storage/durable_files.h"
#include "storage/file_error.h"
#include "system/file_ops.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelkora {

// A line of a statement as it is remembered, and as a statement's line is
// looked for among the remembered ones.
struct RememberedLine {
  std::string month; // "2026-11", the month of the save that reconciled it
  int count = 1;     // how many lines of that one form the save reconciled
  std::string id;    // the bank's own id of the transaction; empty where none
  std::string date;  // YYYY-MM-DD; empty where the file gave none understood
  std::int64_t cents = 0;
  std::string number;      // the check number's digits; empty where none
  std::string description; // as cleaned, at most kMaxRememberedDescription bytes
  friend bool operator==(const RememberedLine &, const RememberedLine &) = default;
};

struct ReconciledLines {
  // The last date of the statement the last save reconciled; empty before
  // the first. A line dated no later that is not remembered is older than
  // that reconcile.
  std::string lastDate;
  std::vector<RememberedLine> lines; // in the order they were reconciled
  friend bool operator==(const ReconciledLines &, const ReconciledLines &) = default;
};

// The months of saves kept: the month of the newest save and those before
// it, back to a year. A download reaches back 30 to 90 days, a few banks'
// a year and more; a line older than every one kept is still caught as
// older than the last reconcile.
inline constexpr int kKeptMonths = 12;
// The most lines kept: a year of a busy account, and the file a few hundred
// kilobytes.
inline constexpr std::size_t kMaxRememberedLines = 6000;
// The longest id of a transaction kept, as OFX allows it.
inline constexpr std::size_t kMaxRememberedId = 255;
// A description is remembered, and compared, cut to this many bytes
// (between characters).
inline constexpr std::size_t kMaxRememberedDescription = 200;
// Longest file read: the most lines with the longest texts written out.
inline constexpr std::size_t kMaxReconciledLinesBytes = std::size_t{8} << 20;

// The file's text: a header naming the form and its version, the last date,
// a line for each remembered line, a closing line with a checksum.
std::string reconciledLinesText(const ReconciledLines &known);
// Nothing for a file of another form or version, torn, changed by hand or
// beyond the bounds.
std::optional<ReconciledLines> parseReconciledLines(std::string_view bytes);

// A statement's description as it is remembered and compared: cut to
// kMaxRememberedDescription bytes, between characters.
std::string rememberedDescription(std::string_view description);

// For each of `lines` (a statement's, in its order; their month and count
// are not looked at), the month it was reconciled in, or empty where it was
// not. A line is a remembered one by the bank's id where both have one,
// otherwise by its date, amount, check number and description; each
// remembered line stands for as many of the statement's as it counts.
std::vector<std::string> reconciledMonths(const std::vector<RememberedLine> &lines,
                                          const ReconciledLines &known);
// The same lines found so: for each, which of `known`'s lines it is, or
// nothing.
std::vector<std::optional<std::size_t>> rememberedAmong(const std::vector<RememberedLine> &lines,
                                                        const ReconciledLines &known);
// A statement's line as the file would hold it, its month empty and its
// count 1: the description cut, a field the file cannot hold left empty;
// nothing for an amount beyond any entry's. A line in that form is one the
// file can hold.
std::optional<RememberedLine> rememberedForm(const RememberedLine &line);

// `known` with `lines` (their month and count not looked at) added as
// reconciled in `month`, lines of one form counted together, `lastDate` the
// last date from now on, and the lines of months before the kept ones and
// beyond kMaxRememberedLines dropped, the oldest first.
ReconciledLines withReconciled(ReconciledLines known, const std::vector<RememberedLine> &lines,
                               const std::string &month, const std::string &lastDate);

// What a run finds of the file.
struct FoundReconciledLines {
  // None: no file. Damaged: one that does not read back whole, of another
  // form, or beyond the bounds. Unreadable: one that could not be read at
  // all (no permission, not a regular file, too large), which is neither
  // trusted nor written over.
  enum class Kind { None, Valid, Damaged, Unreadable };
  Kind kind = Kind::None;
  ReconciledLines known; // for Valid
  std::string bytes;     // for Valid and Damaged: the file as it is
  std::string why;       // for Damaged and Unreadable, in words
};
FoundReconciledLines findReconciledLines(const std::filesystem::path &dir, FileOps &ops);

// Keeps `bytes` as kReconciledLinesDamagedFile (only the last one set aside
// is kept), flushed to disk, then removes the file.
std::optional<FileError> setReconciledLinesAside(const std::filesystem::path &dir,
                                                 std::string_view bytes, FileOps &ops);

// What a save at quit changes of the file in its change. With `updated`
// other than `before` (the file's bytes as the run found it; empty where
// there was none), the file is replaced with it and `before` kept beside
// the previous set, where an empty copy says there was none. Otherwise the
// file stays as it is and a copy an earlier save kept is removed, so that
// the undo of this save leaves the file alone too.
std::vector<FileBytes> reconciledLinesAtSave(const std::filesystem::path &dir, FileOps &ops,
                                             const std::string &before,
                                             const std::optional<ReconciledLines> &updated);

// What an undo does with the file: where the last save kept a copy, the
// file and the copy change places (an empty copy: the file goes), so that a
// second undo puts back what the first took away; where it kept none, the
// last save left the file alone and so does the undo. The refusal, in
// words, where one of them cannot be read.
struct ReconciledUndo {
  std::optional<std::string> refusal;
  std::vector<FileBytes> companions;
};
ReconciledUndo planReconciledLinesUndo(const std::filesystem::path &dir, FileOps &ops);

} // namespace pelkora
