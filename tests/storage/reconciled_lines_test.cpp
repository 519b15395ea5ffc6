// The lines reconciled before: the file written and read back, refused
// whole when torn, forged or beyond its bounds; a statement's lines found
// among them by id or by their form, as many times as they were counted;
// the bounds kept as lines are added; and the file's part in a save at quit
// and in an undo, the second undo putting back what the first took away.

#include "storage/reconciled_lines.h"

#include "storage/checksum.h"
#include "storage/data_files.h"
#include "storage/file_test_support.h"
#include "storage/generations.h"
#include "support/scenario.h"
#include "text/hex.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace pelkora {
namespace {

namespace fs = std::filesystem;
using testing::snapshot;
using testing::TempDir;
using testing::Tree;

RememberedLine line(std::string id, std::string date, std::int64_t cents, std::string number,
                    std::string description, std::string month = "2026-11", int count = 1) {
  return {std::move(month),      count, std::move(id), std::move(date), cents, std::move(number),
          std::move(description)};
}

const ReconciledLines kNovember = {
    "2026-11-30",
    {
        line("N1", "2026-11-02", -25000, "101", "CHECK 101"),
        line("", "2026-11-06", -450, "", "CAF\xC3\x89 \"LE COIN\" 50%", "2026-11", 2),
        line("", "", 185000, "", ""),
        line(std::string(kMaxRememberedId, 'x'), "2026-11-30", -600, "",
             std::string(kMaxRememberedDescription, 'd')),
    }};

// The text's body with a new checksum: a file forged to pass the checksum
// is still held to its form.
std::string resealed(std::string text) {
  const std::size_t end = text.rfind("end ");
  text.resize(end);
  return text + "end " + hexNumber(checksum(text), HexCase::Lower) + "\n";
}

std::string replaced(std::string text, std::string_view from, std::string_view to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos)
    text.replace(at, from.size(), to);
  return text;
}

TEST(ReconciledLines, WrittenAndReadBackExactly) {
  for (const ReconciledLines &known :
       {kNovember, ReconciledLines{}, ReconciledLines{"2026-11-30", {}}}) {
    const std::string text = reconciledLinesText(known);
    SCOPED_TRACE(text);
    EXPECT_EQ(text.rfind("pelkora reconciled-lines 1\n", 0), 0u);
    EXPECT_EQ(parseReconciledLines(text), known);
  }
}

TEST(ReconciledLines, AFileNotWholeOrNotOfItsFormIsRefused) {
  const std::string good = reconciledLinesText(kNovember);
  const std::string firstLine = "line 2026-11 1 2026-11-02 -25000 101 4e31 ";
  ASSERT_NE(good.find(firstLine), std::string::npos) << good;
  const struct {
    const char *what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"cut short", good.substr(0, good.size() / 2)},
      {"without its last line end", good.substr(0, good.size() - 1)},
      {"one amount changed by hand", replaced(good, "-25000", "-2500")},
      {"another version", resealed(replaced(good, "reconciled-lines 1", "reconciled-lines 2"))},
      {"another program's", "Date,Amount\n2026-11-02,-250.00\n"},
      {"no last date line", resealed(replaced(good, "last 2026-11-30\n", ""))},
      {"a month 13", resealed(replaced(good, "line 2026-11 1", "line 2026-13 1"))},
      {"a count of none", resealed(replaced(good, "line 2026-11 1", "line 2026-11 0"))},
      {"a count no statement has", resealed(replaced(good, "line 2026-11 1", "line 2026-11 5001"))},
      {"a date that is none", resealed(replaced(good, "2026-11-02", "2026-1x-02"))},
      {"an amount beyond a balance", resealed(replaced(good, "-25000", "-1000000000"))},
      {"a check number a check cannot have", resealed(replaced(good, " 101 ", " 10101 "))},
      {"an id that is no hexadecimal", resealed(replaced(good, " 4e31 ", " 4e3 "))},
      {"a control character in a text", resealed(replaced(good, " 4e31 ", " 4e0a31 "))},
      {"an empty text written as such", resealed(replaced(good, " 4e31 ", "  "))},
      {"a field too many", resealed(replaced(good, firstLine, firstLine + "00 "))},
      {"a line of another kind", resealed(replaced(good, "line 2026-11 1", "tick 2026-11 1"))},
      {"a description longer than kept",
       resealed(
           replaced(good, hexText(std::string(kMaxRememberedDescription, 'd'), HexCase::Lower),
                    hexText(std::string(kMaxRememberedDescription + 1, 'd'), HexCase::Lower)))},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(parseReconciledLines(c.bytes), std::nullopt);
  }
}

TEST(ReconciledLines, AFileOfMoreLinesThanKeptIsRefused) {
  ReconciledLines many;
  for (std::size_t i = 0; i <= kMaxRememberedLines; ++i)
    many.lines.push_back(line("", "2026-11-02", -static_cast<std::int64_t>(i + 1), "", "ATM"));
  EXPECT_EQ(parseReconciledLines(reconciledLinesText(many)), std::nullopt);
  many.lines.pop_back();
  EXPECT_TRUE(parseReconciledLines(reconciledLinesText(many)));
}

// Which of a statement's lines were reconciled before: the bank's id where
// both have one, the rest of the line otherwise, each remembered line for as
// many of the file's lines as it counts.
TEST(ReconciledLines, AStatementsLinesAreFoundByIdOrByTheirFormAsManyTimesAsCounted) {
  const RememberedLine check = line("N1", "2026-11-02", -25000, "101", "CHECK 101");
  const RememberedLine coffee = line("", "2026-11-06", -450, "", "CAFE");
  const struct {
    const char *what;
    std::vector<RememberedLine> known;
    std::vector<RememberedLine> file;
    std::vector<std::string> months;
  } cases[] = {
      {"the same id", {check}, {line("N1", "2026-11-02", -25000, "101", "CHECK 101")}, {"2026-11"}},
      {"the same id, the description written otherwise",
       {check},
       {line("N1", "2026-11-02", -25000, "101", "Check no. 101")},
       {"2026-11"}},
      {"another id, all else the same",
       {check},
       {line("N9", "2026-11-02", -25000, "101", "CHECK 101")},
       {""}},
      {"no id in the file (a CSV download)",
       {check},
       {line("", "2026-11-02", -25000, "101", "CHECK 101")},
       {"2026-11"}},
      {"no id remembered", {coffee}, {line("X7", "2026-11-06", -450, "", "CAFE")}, {"2026-11"}},
      {"another date", {coffee}, {line("", "2026-11-07", -450, "", "CAFE")}, {""}},
      {"another amount", {coffee}, {line("", "2026-11-06", -405, "", "CAFE")}, {""}},
      {"another number", {check}, {line("", "2026-11-02", -25000, "102", "CHECK 101")}, {""}},
      {"another description", {coffee}, {line("", "2026-11-06", -450, "", "CAFE 2")}, {""}},
      {"two coffees, one remembered", {coffee}, {coffee, coffee}, {"2026-11", ""}},
      {"two coffees, both remembered",
       {line("", "2026-11-06", -450, "", "CAFE", "2026-11", 2)},
       {coffee, coffee, coffee},
       {"2026-11", "2026-11", ""}},
      {"two coffees in two months",
       {coffee, line("", "2026-11-06", -450, "", "CAFE", "2026-12")},
       {coffee, coffee},
       {"2026-11", "2026-12"}},
      {"an id taken first, so the line without one finds its own",
       {line("", "2026-11-06", -450, "", "CAFE"), line("C2", "2026-11-06", -450, "", "CAFE")},
       {line("", "2026-11-06", -450, "", "CAFE"), line("C2", "2026-11-06", -450, "", "CAFE")},
       {"2026-11", "2026-11"}},
      {"a description longer than kept, compared as kept",
       {line("", "2026-11-06", -450, "", std::string(kMaxRememberedDescription, 'd'))},
       {line("", "2026-11-06", -450, "", std::string(kMaxRememberedDescription + 30, 'd'))},
       {"2026-11"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(reconciledMonths(c.file, {"2026-11-30", c.known}), c.months);
  }
}

TEST(ReconciledLines, LinesAddedAreCountedAndTheOldestGoBeyondTheBounds) {
  const RememberedLine coffee = line("", "2026-12-06", -450, "", "CAFE", "");
  const RememberedLine rent = line("R1", "2026-12-01", -90000, "", "RENT", "");
  ReconciledLines known = {"2026-11-30",
                           {line("", "2025-12-20", -100, "", "A YEAR AGO", "2025-12"),
                            line("", "2026-01-20", -200, "", "ELEVEN MONTHS AGO", "2026-01"),
                            line("", "2026-12-02", -300, "", "EARLIER THIS MONTH", "2026-12")}};
  known = withReconciled(known, {coffee, rent, coffee}, "2026-12", "2026-12-31");
  EXPECT_EQ(known.lastDate, "2026-12-31");
  EXPECT_EQ(known.lines, (std::vector<RememberedLine>{
                             line("", "2026-01-20", -200, "", "ELEVEN MONTHS AGO", "2026-01"),
                             line("", "2026-12-02", -300, "", "EARLIER THIS MONTH", "2026-12"),
                             line("", "2026-12-06", -450, "", "CAFE", "2026-12", 2),
                             line("R1", "2026-12-01", -90000, "", "RENT", "2026-12"),
                         }));
  // A second save in the month counts a line of the same form with the first.
  known = withReconciled(known, {coffee}, "2026-12", "2026-12-31");
  EXPECT_EQ(known.lines[2].count, 3);
  EXPECT_EQ(known.lines.size(), 4u);
  // A save whose statement gives no date, or none the file can hold, keeps
  // the last one known rather than writing a file the next start refuses.
  for (const char *none : {"", "2026-13-01", "31/12/2026"}) {
    const ReconciledLines kept = withReconciled(known, {}, "2026-12", none);
    EXPECT_EQ(kept.lastDate, "2026-12-31") << none;
    EXPECT_TRUE(parseReconciledLines(reconciledLinesText(kept)));
  }

  ReconciledLines full;
  for (std::size_t i = 0; i < kMaxRememberedLines; ++i)
    full.lines.push_back(line("", "2026-11-02", -static_cast<std::int64_t>(i + 1), "", "ATM"));
  full = withReconciled(full, {rent, coffee}, "2026-12", "2026-12-31");
  ASSERT_EQ(full.lines.size(), kMaxRememberedLines);
  EXPECT_EQ(full.lines.front().cents, -3) << "the two oldest went";
  EXPECT_EQ(full.lines.back().description, "CAFE");
  EXPECT_TRUE(parseReconciledLines(reconciledLinesText(full)));
}

// Whatever a statement's line holds, the file written with it reads back,
// and the line is found in it again: a field the file cannot hold is left
// out of both alike, and a line of an amount beyond any entry's is not kept.
TEST(ReconciledLines, WhateverALineHoldsTheFileReadsBackAndFindsIt) {
  const struct {
    const char *what;
    RememberedLine file;
    bool kept;
  } cases[] = {
      {"a date that is none", line("", "Monday", -100, "", "A"), true},
      {"a reference number", line("", "2026-11-02", -100, "20261106017", "A"), true},
      {"a number with a leading zero", line("", "2026-11-02", -100, "0101", "A"), true},
      {"an id longer than OFX allows", line(std::string(300, 'i'), "2026-11-02", -100, "", "A"),
       true},
      {"control characters", line("I\n1", "2026-11-02", -100, "", "A\tB\x7f"), true},
      {"a description cut inside a character",
       line("", "2026-11-02", -100, "",
            std::string(kMaxRememberedDescription - 1, 'd') + "\xC3\x89"),
       true},
      {"an amount beyond any entry's", line("", "2026-11-02", -1'000'000'000, "", "A"), false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const ReconciledLines known = withReconciled({}, {c.file}, "2026-11", "2026-11-30");
    const auto read = parseReconciledLines(reconciledLinesText(known));
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, known);
    EXPECT_EQ(read->lines.size(), c.kept ? 1u : 0u);
    EXPECT_EQ(reconciledMonths({c.file}, *read), std::vector<std::string>{c.kept ? "2026-11" : ""});
  }
}

TEST(ReconciledLines, FoundAsItIsAndSetAsideWhenDamaged) {
  FileOps ops;
  TempDir dir;
  EXPECT_EQ(findReconciledLines(dir.path(), ops).kind, FoundReconciledLines::Kind::None);
  fs::create_directories(dir.path() / ".pelkora");
  const std::string good = reconciledLinesText(kNovember);
  testing::writeBytes(dir.path() / kReconciledLinesFile, good);
  FoundReconciledLines found = findReconciledLines(dir.path(), ops);
  EXPECT_EQ(found.kind, FoundReconciledLines::Kind::Valid);
  EXPECT_EQ(found.known, kNovember);
  EXPECT_EQ(found.bytes, good);

  const std::string torn = good.substr(0, 40);
  testing::writeBytes(dir.path() / kReconciledLinesFile, torn);
  found = findReconciledLines(dir.path(), ops);
  EXPECT_EQ(found.kind, FoundReconciledLines::Kind::Damaged);
  EXPECT_EQ(found.why, "damaged");
  EXPECT_EQ(found.bytes, torn);
  ASSERT_EQ(setReconciledLinesAside(dir.path(), found.bytes, ops), std::nullopt);
  EXPECT_EQ(snapshot(dir.path() / ".pelkora"), (Tree{{"reconciled-lines.damaged", torn}}));

  // Neither trusted nor to be set aside or written over: it may be the user's.
  fs::create_directory(dir.path() / kReconciledLinesFile);
  found = findReconciledLines(dir.path(), ops);
  EXPECT_EQ(found.kind, FoundReconciledLines::Kind::Unreadable);
  EXPECT_EQ(found.why, ".pelkora/reconciled-lines: not a regular file");
}

// The story of a file through saves and undos, each a real change of the
// directory: the first save with a statement keeps an empty copy (there was
// none), its undo takes the file away and the redo brings it back; a save
// that leaves the file as it was removes the copy of the save before, so
// that its undo leaves the file too.
TEST(ReconciledLines, ASaveKeepsWhatItReplacesAndAnUndoPutsItBack) {
  FileOps ops;
  TempDir dir;
  ASSERT_EQ(createMissingFiles(startRegister(), dir.path()), std::nullopt);
  RegisterData month = startRegister();
  testing::putCheck(month, 0, " 101", "   250.00", true);
  month.checkCount = 1;
  month.statementBalance = "  -250.00";
  const std::string november = reconciledLinesText(kNovember);

  const auto save = [&](const RegisterData &reg, const std::optional<ReconciledLines> &updated,
                        const std::string &before) {
    const auto failure = saveAtQuit(reg, dir.path(), testing::fixedMoment(), ops, nullptr,
                                    reconciledLinesAtSave(dir.path(), ops, before, updated));
    ASSERT_EQ(failure, std::nullopt) << failure->words;
  };
  const auto undo = [&] {
    const UndoPlan plan = planUndo(dir.path(), ops);
    ASSERT_EQ(plan.status, UndoPlan::Status::Ready) << plan.why;
    const ReconciledUndo lines = planReconciledLinesUndo(dir.path(), ops);
    ASSERT_EQ(lines.refusal, std::nullopt);
    ASSERT_EQ(undoLastSave(plan, dir.path(), testing::fixedMoment(), ops, lines.companions),
              std::nullopt);
  };
  const auto files = [&] {
    const Tree all = snapshot(dir.path());
    Tree tree;
    for (const char *name : {kReconciledLinesFile, kKeptReconciledLinesFile})
      if (const auto found = all.find(name); found != all.end())
        tree[name] = found->second;
    return tree;
  };

  save(month, kNovember, "");
  EXPECT_EQ(files(), (Tree{{kReconciledLinesFile, november}, {kKeptReconciledLinesFile, ""}}));
  undo();
  EXPECT_EQ(files(), (Tree{{kKeptReconciledLinesFile, november}}));
  undo();
  EXPECT_EQ(files(), (Tree{{kReconciledLinesFile, november}, {kKeptReconciledLinesFile, ""}}));

  // The next month without a statement: the file stays, the copy goes.
  RegisterData next = month;
  next.checks[0].mark.store(" ");
  next.statementBalance = "     0.00";
  save(next, std::nullopt, november);
  EXPECT_EQ(files(), (Tree{{kReconciledLinesFile, november}}));
  undo();
  EXPECT_EQ(files(), (Tree{{kReconciledLinesFile, november}}));

  // A save whose statement added nothing to it is one that left it as it was.
  save(month, kNovember, november);
  EXPECT_EQ(files(), (Tree{{kReconciledLinesFile, november}}));
}

TEST(ReconciledLines, AnUndoRefusesACopyOrAFileItCannotRead) {
  FileOps ops;
  for (const char *blocked : {kKeptReconciledLinesFile, kReconciledLinesFile}) {
    SCOPED_TRACE(blocked);
    TempDir dir;
    fs::create_directories(dir.path() / kPreviousFolder);
    testing::writeBytes(dir.path() / kKeptReconciledLinesFile, "");
    fs::remove(dir.path() / blocked);
    fs::create_directory(dir.path() / blocked);
    const ReconciledUndo plan = planReconciledLinesUndo(dir.path(), ops);
    EXPECT_EQ(plan.refusal, std::string(blocked) + ": not a regular file");
    EXPECT_TRUE(plan.companions.empty());
  }
}

} // namespace
} // namespace pelkora
