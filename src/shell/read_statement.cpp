#include "shell/read_statement.h"

#include "core/reconciled_before.h"
#include "statement/load.h"
#include "statement/statement.h"
#include "statement/statement_table.h"
#include "storage/data_files.h"
#include "storage/reconciled_lines.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <system_error>

namespace pelkora {

namespace {

std::string linesWord(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " line" : " lines");
}

// The summary's line where the account's lines are not known, or none are
// kept yet; nothing where they were read whole.
std::optional<std::string> unknownLines(const FoundReconciledLines &found) {
  switch (found.kind) {
  case FoundReconciledLines::Kind::None:
    return "Reconciled before: none, the account remembers no lines yet";
  case FoundReconciledLines::Kind::Damaged:
    return std::string("Reconciled before: not known, ") + kReconciledLinesFile + " is " +
           found.why + " (the next start with a statement sets it aside)";
  case FoundReconciledLines::Kind::Unreadable:
    return "Reconciled before: not known, " + found.why;
  case FoundReconciledLines::Kind::Valid:
    break;
  }
  return std::nullopt;
}

// Each line reconciled before marked with its month and each older one as
// such, and the summary's lines that count them.
void markStandings(const Statement &st, const ReconciledLines &known, ReconciledColumn &column) {
  const Standings standings = standingsOf(st, known);
  std::vector<std::string> months;
  std::size_t before = 0, older = 0;
  for (std::size_t i = 0; i < st.lines.size(); ++i) {
    if (standings.standing[i] == Standing::ReconciledBefore) {
      column.marks[i] = standings.months[i];
      ++before;
      if (std::find(months.begin(), months.end(), standings.months[i]) == months.end())
        months.push_back(standings.months[i]);
    } else if (standings.standing[i] == Standing::Older) {
      column.marks[i] = "older";
      ++older;
    }
  }
  std::sort(months.begin(), months.end());
  std::string in;
  for (const std::string &month : months)
    in += (in.empty() ? ", in " : ", ") + month;
  column.summary.push_back("Reconciled before: " + (before == 0 ? "none" : linesWord(before) + in));
  if (!known.lastDate.empty())
    column.summary.push_back("Older than the last reconcile (" + known.lastDate +
                             "): " + (older == 0 ? "none" : linesWord(older)));
}

// What the account in `dir` knows of the statement's lines: each line's
// mark and the summary's lines. Only read: a damaged file is left for the
// next start with a statement to set aside.
ReconciledColumn reconciledColumn(const Statement &st, const std::filesystem::path &dir) {
  ReconciledColumn column;
  column.marks.assign(st.lines.size(), "");
  FileOps ops;
  const FoundReconciledLines found = findReconciledLines(dir, ops);
  if (const auto unknown = unknownLines(found)) {
    column.summary.push_back(*unknown);
    return column;
  }
  markStandings(st, found.known, column);
  return column;
}

} // namespace

std::string statementRefusal(const std::string &file, const std::string &reason) {
  // The name too may come from outside (a download): its control
  // characters are shown, not sent to the terminal.
  return "pelkora: " + messageText(file, charsetOf(file), kWholeText) + ": " + reason + "\n";
}

StatementOptions statementOptions(const Options &options) {
  StatementOptions read{options.columns, options.closing, options.account, {}};
  const std::string file = options.statement ? options.statement->string() : std::string();
  read.onSlowRead = [shown = messageText(file, charsetOf(file), kWholeText)] {
    std::fprintf(stderr, "pelkora: reading %s (a long OFX file takes a while)...\n", shown.c_str());
  };
  return read;
}

StatementReading readStatementOnly(const Options &options) {
  if (options.directory) {
    // As a run refuses it, but the dry run makes no directory either.
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(*options.directory, error);
    if (!std::filesystem::is_directory(status)) {
      const std::string dir = options.directory->string();
      const std::string shown = messageText(dir, charsetOf(dir), kWholeText);
      return {1, "",
              std::filesystem::exists(status) ? "pelkora: '" + shown + "' is not a directory\n"
                                              : "pelkora: no account directory '" + shown + "'\n"};
    }
  }
  Statement statement;
  const std::string file = options.statement ? options.statement->string() : std::string();
  if (auto error = loadStatement(file, statementOptions(options), statement))
    return {1, "", statementRefusal(file, *error)};
  if (!options.directory)
    return {0, statementTable(statement), ""};
  const ReconciledColumn column = reconciledColumn(statement, *options.directory);
  return {0, statementTable(statement, &column), ""};
}

} // namespace pelkora
