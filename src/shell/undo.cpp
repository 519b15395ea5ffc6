#include "shell/undo.h"

#include "storage/generations.h"

#include <cctype>
#include <string>

namespace pelkora {

namespace {

void showRow(std::FILE *out, const char *label, const std::string &now, const std::string &after) {
  std::fprintf(out, "  %-20s %14s %16s\n", label, now.c_str(), after.c_str());
}

void showPlan(std::FILE *out, const UndoPlan &plan) {
  std::fputs("This puts back the data files as they were before the last save or undo.\n\n", out);
  showRow(out, "", "Now", "After the undo");
  showRow(out, "Statement balance", plan.now.statementBalance, plan.after.statementBalance);
  showRow(out, "Checks", std::to_string(plan.now.checks), std::to_string(plan.after.checks));
  showRow(out, "ATM withdrawals", std::to_string(plan.now.atmEntries),
          std::to_string(plan.after.atmEntries));
  showRow(out, "Deposits", std::to_string(plan.now.deposits), std::to_string(plan.after.deposits));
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
  for (char &c : answer)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return answer == "y" || answer == "yes";
}

} // namespace

int runUndo(const std::filesystem::path &dir, std::FILE *in, std::FILE *out, std::FILE *err,
            const std::tm &when, FileOps &ops) {
  const UndoPlan plan = planUndo(dir, ops);
  if (plan.status != UndoPlan::Status::Ready) {
    std::fprintf(err,
                 plan.status == UndoPlan::Status::NothingToUndo ? "pelkora: %s\n"
                                                                : "pelkora: cannot undo: %s\n",
                 plan.why.c_str());
    return 1;
  }
  showPlan(out, plan);
  std::string answer;
  const bool answered = readAnswer(in, answer);
  if (!answered)
    std::fputc('\n', out);
  if (!answered || !isYes(answer)) {
    std::fputs("Nothing was changed.\n", out);
    return 1;
  }
  if (const auto error = undoLastSave(plan, dir, when, ops)) {
    if (error->committed) {
      // Taken effect; what is left of it is done at the next start here.
      std::fprintf(err,
                   "pelkora: the undo is made but not finished (%s); it is finished the next "
                   "time pelkora starts in this directory\n",
                   error->words.c_str());
      return 1;
    }
    std::fprintf(err, "pelkora: cannot undo: %s\nNothing was changed.\n", error->words.c_str());
    return 1;
  }
  std::fputs("Undone. The files it replaced are kept: pelkora --undo again puts them back.\n", out);
  return 0;
}

} // namespace pelkora
