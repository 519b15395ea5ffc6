/*
 * Sorts a statement's lines by what earlier runs reconciled, and prepares the record of this run's
 * lines. Everything passes through ctx.reconciled: readReconciledBefore fills it,
 * standStatementLines turns it into a standing for each line, and reconciledLinesAtQuit matches
 * with those standings and adds to the known lines. They depend on that order, as each reads what
 * the one before left in the context.
 */
#include "core/reconciled_before.h"

#include "storage/data_files.h"

#include <algorithm>
#include <optional>

namespace pelkora {

namespace {

using Kind = FoundReconciledLines::Kind;

// A slot that is negative, past the count or past the capacity counts as not marked, which also
// keeps the index in range.
bool entryMarked(const RegisterData &reg, ListId list, int slot) {
  if (slot < 0 || slot >= std::min(listCount(reg, list), listCapacity(list)))
    return false;
  const auto at = static_cast<std::size_t>(slot);
  return isMarked(list == ListId::Checks ? reg.checks[at].mark : entryList(reg, list)[at].mark);
}

// The statement's last date: the latest of its lines'.
std::string lastDateOf(const Statement &statement) {
  std::string last;
  // Dates are compared as text, where an empty one sorts first, so an undated line does not
  // displace a dated one.
  for (const StatementLine &line : statement.lines)
    last = std::max(last, line.date);
  return last;
}

std::string monthOf(const std::tm &when) {
  char text[16];
  // Seven characters are a four-digit year, a dash and the month, as in 2024-05. Any other length
  // gives an empty text, and the quit then adds no lines.
  return std::strftime(text, sizeof text, "%Y-%m", &when) == 7 ? text : "";
}

} // namespace

RememberedLine keyOf(const StatementLine &line) {
  RememberedLine key;
  key.id = line.id;
  key.date = line.date;
  key.cents = line.cents;
  key.number = checkDigits(line.checkNumber);
  key.description = line.description;
  return key;
}

void readReconciledBefore(Context &ctx) {
  if (!ctx.statement)
    return;
  ctx.reconciled = findReconciledLines(ctx.dataDir, *ctx.files);
  FoundReconciledLines &found = ctx.reconciled;
  if (found.kind == Kind::Unreadable) {
    ctx.reconciledNote = "Reconciled lines left alone: " + found.why;
  } else if (found.kind == Kind::Damaged) {
    if (const auto error = setReconciledLinesAside(ctx.dataDir, found.bytes, *ctx.files)) {
      // Setting the file aside failed, so the kind becomes Unreadable, which keeps
      // reconciledLinesAtQuit from adding lines.
      found.kind = Kind::Unreadable;
      ctx.reconciledNote = "Reconciled lines unreadable and left alone: " + describe(*error);
    } else {
      found = {};
      ctx.reconciledNote =
          std::string("Reconciled lines unreadable; set aside as ") + kReconciledLinesDamagedFile;
    }
  }
}

Standings standingsOf(const Statement &statement, const ReconciledLines &known) {
  Standings out;
  std::vector<RememberedLine> keys;
  for (const StatementLine &line : statement.lines)
    keys.push_back(keyOf(line));
  out.months = reconciledMonths(keys, known);
  for (std::size_t i = 0; i < statement.lines.size(); ++i) {
    const std::string &date = statement.lines[i].date;
    // A known line is ReconciledBefore whatever its date. With a last date of 2024-05-31, an
    // unknown line of that day is Older and one of 2024-06-01 is New; if either date is empty, it
    // is New.
    out.standing.push_back(!out.months[i].empty() ? Standing::ReconciledBefore
                           : !date.empty() && !known.lastDate.empty() && date <= known.lastDate
                               ? Standing::Older
                               : Standing::New);
  }
  return out;
}

void standStatementLines(Context &ctx) {
  if (!ctx.statement)
    return;
  LoadedStatement &st = *ctx.statement;
  Standings standings = standingsOf(st.statement, ctx.reconciled.known);
  st.standing = std::move(standings.standing);
  st.reconciledIn = std::move(standings.months);
  st.lastReconciled = ctx.reconciled.known.lastDate;
}

std::vector<FileBytes> reconciledLinesAtQuit(Context &ctx, const RegisterData &saved,
                                             const std::tm &when) {
  std::optional<ReconciledLines> updated;
  const std::string month = monthOf(when);
  if (ctx.statement && ctx.reconciled.kind != Kind::Unreadable && !month.empty()) {
    const LoadedStatement &st = *ctx.statement;
    // Matched again with the lists as they are saved: a tick taken away
    // since, or an entry deleted, leaves its line unreconciled; a line
    // added from the panel is found ticked in its list.
    const Reconciliation now = matchStatement(st.statement, saved, st.standing);
    std::vector<RememberedLine> lines;
    for (std::size_t i = 0; i < now.lines.size(); ++i) {
      const LineResult &r = now.lines[i];
      const bool asCharge =
          std::find(st.chargesAdded.begin(), st.chargesAdded.end(), i) != st.chargesAdded.end();
      // A matched entry counts only while it is still ticked in the saved lists; charges need no
      // tick.
      if ((r.outcome == Outcome::Ticked && entryMarked(saved, r.list, r.slot)) ||
          r.outcome == Outcome::Charge || asCharge)
        lines.push_back(keyOf(st.statement.lines[i]));
    }
    // Without lines, updated stays empty, so a quit that reconciled nothing records no month.
    if (!lines.empty())
      updated = withReconciled(ctx.reconciled.known, lines, month, lastDateOf(st.statement));
  }
  return reconciledLinesAtSave(ctx.dataDir, *ctx.files, ctx.reconciled.bytes, updated);
}

} // namespace pelkora
