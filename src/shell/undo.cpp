#include "shell/undo.h"

#include "session/session_keeper.h"
#include "shell/recovery.h"
#include "storage/data_files.h"
#include "storage/generations.h"
#include "storage/history.h"
#include "storage/reconciled_lines.h"
#include "storage/whole_files.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

namespace pelkora {

namespace {

// The two columns of figures, each at least as wide as its widest value:
// a balance a hand-edited file made long pushes its column out rather than
// the rows out of line.
struct Columns {
  int now = 14, after = 16;
};

void showRow(std::FILE *out, Columns widths, const char *label, const std::string &now,
             const std::string &after) {
  std::fprintf(out, "  %-20s %*s %*s\n", label, widths.now, now.c_str(), widths.after,
               after.c_str());
}

// What a set's files give at start-up.
RegisterData registerOfSet(const std::vector<FileBytes> &set) {
  RegisterData reg = startRegister();
  readChecksFile(set.at(0).bytes, reg);
  readAtmFile(set.at(1).bytes, reg);
  readDepositFile(set.at(2).bytes, reg);
  readConfigFile(set.at(3).bytes, reg);
  return reg;
}

// What a session holds beside a set's files, in words, as the start that
// offers it would say (a start not given its statement), `ending` after
// the list; nothing when it holds no work.
std::optional<std::string> workBeside(const ParsedSession &session,
                                      const std::vector<FileBytes> &set, std::string_view ending) {
  const RegisterData files = registerOfSet(set);
  const SessionRegister offered = offeredFrom(session.part, files);
  const SessionRegister started = startedFrom(files);
  if (sameWork(offered, started))
    return std::nullopt;
  return workInWords(offered, started, ending, false);
}

// The work on screen that comes back with the files, and the unsaved work
// that goes away with the files taken away (a second undo brings it back).
// After an undo, what comes back with the files is the unsaved work that
// undo took away, not what a save's confirmation left on screen.
void showSessions(std::FILE *out, const UndoPlan &plan, const UndoSessions &sessions,
                  bool afterUndo) {
  const ParsedSession kept = parseSession(sessions.keptBytes);
  if (kept.status == ParsedSession::Status::Valid)
    if (const auto work = workBeside(kept, plan.previous, afterUndo ? "." : " not saved then."))
      std::fprintf(out, "%s  %s\nThe next start offers to carry on with it.\n",
                   afterUndo ? "\nIt also brings back the unsaved work the last undo took away:\n"
                             : "\nIt also brings back what was on screen when that save was "
                               "confirmed:\n",
                   work->c_str());
  if (sessions.currentBytes.empty())
    return;
  const ParsedSession current = parseSession(sessions.currentBytes);
  std::string words = "a session file that cannot be read";
  if (current.status == ParsedSession::Status::Valid)
    words = workBeside(current, plan.current, ".").value_or("Changes.");
  else
    words += ".";
  std::fprintf(out,
               "\nThe unsaved work of the last run goes with the files it takes away:\n"
               "  %s\n"
               "pelkora --undo again brings both back.\n",
               words.c_str());
}

void showPlan(std::FILE *out, const UndoPlan &plan, const UndoSessions &sessions, bool afterUndo) {
  std::fputs("This puts back the data files as they were before the last save or undo.\n\n", out);
  const std::string rows[4][3] = {
      {"Statement balance", plan.now.statementBalance, plan.after.statementBalance},
      {"Checks", std::to_string(plan.now.checks), std::to_string(plan.after.checks)},
      {"ATM withdrawals", std::to_string(plan.now.atmEntries),
       std::to_string(plan.after.atmEntries)},
      {"Deposits", std::to_string(plan.now.deposits), std::to_string(plan.after.deposits)}};
  Columns widths;
  for (const auto &row : rows) {
    widths.now = std::max(widths.now, static_cast<int>(row[1].size()));
    widths.after = std::max(widths.after, static_cast<int>(row[2].size()));
  }
  showRow(out, widths, "", "Now", "After the undo");
  for (const auto &row : rows)
    showRow(out, widths, row[0].c_str(), row[1], row[2]);
  showSessions(out, plan, sessions, afterUndo);
  std::fputs("\nUndo the last save? (y/n) ", out);
  std::fflush(out);
}

// One line of input, without its line end; false at the end of input.
bool readAnswer(std::FILE *in, std::string &answer) {
  answer.clear();
  int c;
  while ((c = std::fgetc(in)) != EOF && c != '\n')
    if (answer.size() < 80)
      answer.push_back(static_cast<char>(c));
  return c != EOF || !answer.empty();
}

bool isYes(std::string answer) {
  while (!answer.empty() && std::isspace(static_cast<unsigned char>(answer.back())))
    answer.pop_back();
  const auto first = std::find_if(answer.begin(), answer.end(), [](char c) {
    return !std::isspace(static_cast<unsigned char>(c));
  });
  answer.erase(answer.begin(), first);
  for (char &c : answer)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return answer == "y" || answer == "yes";
}

// A refusal of the session files or of the lines reconciled before stops
// an undo the data files would allow.
void takeRefusals(UndoPlan &plan, const UndoSessions &sessions, const ReconciledUndo &reconciled) {
  for (const auto *refusal : {&sessions.refusal, &reconciled.refusal})
    if (plan.status == UndoPlan::Status::Ready && *refusal) {
      plan.status = UndoPlan::Status::Failed;
      plan.why = **refusal;
    }
}

// Whether the user answers yes to the plan shown; where not, says that
// nothing (else) was changed.
bool confirmed(std::FILE *in, std::FILE *out, const UndoPlan &plan) {
  std::string answer;
  const bool answered = readAnswer(in, answer);
  if (!answered)
    std::fputc('\n', out);
  if (answered && isYes(answer))
    return true;
  std::fputs(plan.finishedSave ? "Nothing else was changed.\n" : "Nothing was changed.\n", out);
  return false;
}

// Why the undo failed, or that it has taken effect and the next start
// finishes it.
void reportFailure(std::FILE *err, const ChangeFailure &error) {
  if (error.committed) {
    // Taken effect; what is left of it is done at the next start here.
    std::fprintf(err,
                 "pelkora: the undo is made but not finished (%s); it is finished the next "
                 "time pelkora starts in this directory\n",
                 error.words.c_str());
    return;
  }
  std::fprintf(err, "pelkora: cannot undo: %s\nNothing was changed.\n", error.words.c_str());
}

} // namespace

int runUndo(const std::filesystem::path &dir, std::FILE *in, std::FILE *out, std::FILE *err,
            const std::tm &when, FileOps &ops) {
  UndoPlan plan = planUndo(dir, ops);
  if (plan.finishedSave)
    std::fputs("A save that was cut short here is finished first.\n\n", out);
  const UndoSessions sessions = planSessionUndo(dir, ops);
  const ReconciledUndo reconciled = planReconciledLinesUndo(dir, ops);
  takeRefusals(plan, sessions, reconciled);
  if (plan.status != UndoPlan::Status::Ready) {
    std::fprintf(err,
                 plan.status == UndoPlan::Status::NothingToUndo ? "pelkora: %s\n"
                                                                : "pelkora: cannot undo: %s\n",
                 plan.why.c_str());
    return 1;
  }
  const FileRead history = readWholeFile(dir, kHistoryFile, kMaxHistoryReadBytes, ops);
  showPlan(out, plan, sessions,
           history.status == ReadStatus::Read && lastRecordIsUndo(history.bytes));
  if (!confirmed(in, out, plan))
    return 1;
  std::vector<FileBytes> companions = sessions.companions;
  companions.insert(companions.end(), reconciled.companions.begin(), reconciled.companions.end());
  if (const auto error = undoLastSave(plan, dir, when, ops, companions)) {
    reportFailure(err, *error);
    return 1;
  }
  // The session files the undo emptied; the one it put back stays.
  removeEmptySessionFiles(dir, ops);
  std::fputs("Undone. The files it replaced are kept: pelkora --undo again puts them back.\n", out);
  return 0;
}

} // namespace pelkora
