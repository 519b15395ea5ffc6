#include "statement/csv_closing.h"

#include "register/amount.h"
#include "statement/csv_file.h"
#include "statement/csv_rows.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace pelkora::csv {

namespace {

// The running balance the statement ends with: that of its latest date,
// and among the lines of that date the one no other follows (a balance
// that is another's plus its amount follows it). Where that leaves more
// than one, the order of the file decides: oldest first, its last; newest
// first, its first.
const Balanced *lastRunningBalance(const ReadLines &read) {
  const std::vector<Balanced> &b = read.balances;
  if (b.empty())
    return nullptr;
  std::string latest;
  for (const Balanced &x : b)
    latest = std::max(latest, x.date);
  std::vector<const Balanced *> day;
  for (const Balanced &x : b)
    if (x.date == latest)
      day.push_back(&x);
  std::vector<const Balanced *> ends;
  for (const Balanced *x : day)
    if (std::none_of(day.begin(), day.end(), [&](const Balanced *y) {
          return y != x && x->balance + y->cents == y->balance;
        }))
      ends.push_back(x);
  if (ends.size() == 1 || (!ends.empty() && std::all_of(ends.begin(), ends.end(), [&](auto *e) {
        return e->balance == ends.front()->balance;
      })))
    return ends.front();
  bool oldestFirst = read.lines.front().date <= read.lines.back().date;
  if (read.lines.front().date == read.lines.back().date && read.everyLineHasBalance &&
      balancesFollow(b, true) != balancesFollow(b, false))
    oldestFirst = balancesFollow(b, true);
  return oldestFirst ? day.back() : day.front();
}

} // namespace

std::optional<std::string> closingBalance(const ReadLines &read, const CsvFile &file,
                                          Statement &out) {
  const Balanced *running = lastRunningBalance(read);
  if (read.statedClosing) {
    const ReadLines::Stated &stated = *read.statedClosing;
    if (running && running->balance != stated.balance)
      return rowName(file, stated.row) + " " + rowText(file, file.records[stated.row]) +
             " gives the closing balance " + plainAmount(stated.balance) +
             ", but the running balance of " + rowName(file, running->row) + " is " +
             plainAmount(running->balance) + "; give the right one with --closing";
    out.closingBalance = stated.balance;
    out.closingFrom = rowName(file, stated.row) + " " + rowText(file, file.records[stated.row]);
  } else if (running) {
    out.closingBalance = running->balance;
    out.closingFrom = "the running balance of " + rowName(file, running->row);
  }
  if (out.closingBalance && std::abs(*out.closingBalance) > kMaxBalanceCents)
    return "its closing balance " + plainAmount(*out.closingBalance) + " (" + out.closingFrom +
           ") is more than a balance can be here (" + plainAmount(kMaxBalanceCents) +
           " either way)";
  return std::nullopt;
}

} // namespace pelkora::csv
