#pragma once
// The rows of the statement's panel: what the file ticked and why, what
// differs, what the register lacks, the charges, the lines reconciled
// before and what the file is, each row as the panel's inside shows it.

#include "commands/panel_rows.h"
#include "core/context.h"

#include <cstddef>
#include <string>
#include <vector>

namespace pelkora {

// Where the panel's check numbers end: a blank between them and the frame,
// as between the other figures.
inline constexpr int kNumberEnd = kStatementPanel.right - 2;

// One row of the list: words (a heading, a fact of the file, with a figure
// or without), a line of the file among the entries it ticked or the user
// added, a line whose amounts differ, a line the register lacks or one
// older than the last reconcile (the only rows Y and C act on).
struct Item {
  enum Kind { Words, Line, Mismatch, Missing, Older } kind = Words;
  std::string words;
  std::string value;     // Words: a figure at the summary's amounts
  std::size_t line = 0;  // the others: the statement line
  std::string entry;     // Line: the check its amount ticked, before the description
  bool noNumber = false; // Line: said where the line's check number stands
  // On the same page as the row after it: a heading and its first line, the
  // rows of one sentence.
  bool keepWithNext = false;
};

// The whole list: first a word on a file of reconciled lines that could
// not be used, then what asks for the user (the amounts that differ, the
// lines the register lacks, those older than the last reconcile, each of
// which a second Y takes), then why each entry was ticked, the charges, the
// lines reconciled before, and what the file is.
std::vector<Item> listItems(const Context &ctx);

// An item as its row of the inside, kInnerWidth wide.
std::string itemRow(const LoadedStatement &st, const Item &item);

// A text fitted to `width`, a text cut saying so with "..." at its end: a
// file name shown in part must not pass for the whole of it.
std::string fittedWithMark(std::string text, std::size_t width);
// The same kept by its end, "..." at its start: a path shown in part keeps
// the file's own name, which tells one download from another.
std::string endFittedWithMark(std::string text, std::size_t width);

} // namespace pelkora
