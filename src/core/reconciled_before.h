#pragma once
// The statement's lines beside the lines the account reconciled before
// (storage/reconciled_lines.h): which of them were, which are older than
// the last reconcile, and what a save at quit remembers of the lines it
// reconciles.

#include "core/context.h"
#include "statement/matcher.h"
#include "statement/statement.h"
#include "storage/reconciled_lines.h"

#include <ctime>
#include <string>
#include <vector>

namespace pelkora {

// A statement's line as the lines reconciled before know one: by the
// bank's id where the file gives one, otherwise by its date, amount, check
// number and description.
RememberedLine keyOf(const StatementLine &line);

// For a run with a statement (nothing without one): the lines the account
// reconciled before, into ctx.reconciled. A damaged file is set aside as
// the session file is, and ctx.reconciledNote says so; one that cannot be
// read, or set aside, is left alone, not written by the save, and the note
// says that.
void readReconciledBefore(Context &ctx);

// How each line of `statement` stands with `known`: reconciled before (with
// the month it was), older than the last reconcile (dated no later than
// its last date), or this month's.
struct Standings {
  std::vector<Standing> standing;
  std::vector<std::string> months;
};
Standings standingsOf(const Statement &statement, const ReconciledLines &known);

// Sets the statement's standing from ctx.reconciled.
void standStatementLines(Context &ctx);

// What the save at quit of `saved` (the register prepareMonthSave made),
// at `when`, writes of the reconciled lines in its change: with a
// statement, the lines it reconciles (those whose entries are ticked in
// `saved`, the charges, those added as a charge) added to the ones the
// start found, in the month of `when`, with the statement's last date;
// otherwise, or where they were left alone, nothing but the removal of the
// copy an earlier save kept.
std::vector<FileBytes> reconciledLinesAtQuit(Context &ctx, const RegisterData &saved,
                                             const std::tm &when);

} // namespace pelkora
