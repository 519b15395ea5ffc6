#pragma once
// Reading the statement file named on the command line, before the terminal
// is touched, and what a run keeps of it.

#include "statement/matcher.h"
#include "statement/statement.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pelkora {

struct StatementOptions {
  std::string columns;                 // --columns, for CSV files
  std::optional<std::int64_t> closing; // --closing, in place of the file's own
  std::string account;                 // --account, for an OFX file of several
  // Called once when an OFX file takes the reader long (ofx_reader.h); may
  // be empty.
  std::function<void()> onSlowRead;
};

// OFX or QFX when the bytes look like it, CSV otherwise. The reason in words
// for a file that cannot be read, is not a regular file, is larger than
// kMaxStatementBytes, holds no transactions, or is a web page or an OFC
// file. Without a closing balance, why not is in out.noClosingBalance.
// With `bytes`, the file's bytes as read go there.
std::optional<std::string> loadStatement(const std::filesystem::path &path,
                                         const StatementOptions &options, Statement &out,
                                         std::string *bytes = nullptr);
// The same for bytes already read.
std::optional<std::string> readStatement(std::string_view bytes, const StatementOptions &options,
                                         Statement &out);

// A statement loaded for this run: the file as named, its lines, and how
// they matched the register (at start, and again each time the panel is
// shown).
struct LoadedStatement {
  std::string file;
  // The checksum of the file's bytes, which tells the same file at the
  // start that carries on with a run's work.
  std::uint64_t checksum = 0;
  Statement statement;
  Reconciliation result;
  // The lines the user put into the miscellaneous charge from the panel: no
  // list holds them, so matching the file again would offer them anew.
  std::vector<std::size_t> chargesAdded;
  // How each line stands with the lines the account reconciled before (one
  // for each line, or none where the account remembers none), the month
  // each line reconciled before was reconciled in (empty for the others),
  // and the last date of the statement last reconciled.
  std::vector<Standing> standing;
  std::vector<std::string> reconciledIn;
  std::string lastReconciled;
  // The service charge the work of an earlier run brought, kept at the
  // start in place of the file's charges; nothing when the file's were set.
  std::optional<std::int64_t> keptServiceCharge;
  // Said first on the panel: the work carried on with was begun with
  // another file, or with this one before it changed.
  std::string workNote;
};

} // namespace pelkora
