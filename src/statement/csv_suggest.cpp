#include "statement/csv_suggest.h"

#include "statement/csv_columns.h"
#include "statement/csv_dates.h"
#include "statement/csv_file.h"
#include "statement/csv_header.h"
#include "statement/csv_lines.h"
#include "statement/statement.h"

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pelkora::csv {

namespace {

// Whether a trial reading of these columns reads every dated row with an
// amount, and, where they name a balance, the balances follow the amounts.
bool readsWell(const CsvFile &file, const Layout &layout) {
  Statement st;
  Trial trial;
  return !readLayoutRows(file, layout, {}, st, &trial) && trial.withoutAmount == 0 &&
         (layout.columns[Balance] < 0 || trial.balancesChain);
}

// What the cells of each column hold over the first rows from `from`:
// dates, amounts, other texts, anything.
struct Contents {
  std::vector<int> dates, amounts, texts, filled;
  std::vector<bool> together; // [a * width + b]: some row fills both
};

Contents contentsOf(const CsvFile &file, std::size_t from, std::size_t width) {
  Contents k{std::vector<int>(width), std::vector<int>(width), std::vector<int>(width),
             std::vector<int>(width), std::vector<bool>(width * width)};
  const std::size_t end = std::min(file.records.size(), from + 40);
  for (std::size_t r = from; r < end; ++r)
    for (std::size_t c = 0; c < width; ++c) {
      const std::string_view text = cell(file.records[r], static_cast<int>(c));
      if (text.empty())
        continue;
      ++k.filled[c];
      if (looksLikeDate(text, file.charset))
        ++k.dates[c];
      else if (readWrittenAmount(text))
        ++k.amounts[c];
      else
        ++k.texts[c];
      for (std::size_t b = 0; b < c; ++b)
        if (!cell(file.records[r], static_cast<int>(b)).empty())
          k.together[b * width + c] = true;
    }
  return k;
}

// The columns to try for a file whose headings say nothing, the likeliest
// first: money out and money in in two columns filled on different rows,
// with a running balance; an amount and a balance; one amount; the two
// columns without a balance.
std::vector<Columns> columnsToTry(const Contents &k, const Columns &base,
                                  const std::vector<int> &figures) {
  std::vector<Columns> tries;
  const auto with = [&](std::initializer_list<std::pair<Role, int>> roles) {
    Columns c = base;
    for (const auto &[role, column] : roles)
      c[role] = column;
    tries.push_back(c);
  };
  const std::size_t width = k.filled.size();
  const auto apart = [&](int a, int b) {
    return !k.together[static_cast<std::size_t>(std::min(a, b)) * width +
                       static_cast<std::size_t>(std::max(a, b))];
  };
  for (int a : figures)
    for (int b : figures)
      for (int balance : figures)
        if (a != b && apart(a, b) && balance != a && balance != b)
          with({{Debit, a}, {Credit, b}, {Balance, balance}});
  for (std::size_t i = 0; i + 1 < figures.size(); ++i)
    with({{Amount, figures[i]}, {Balance, figures[i + 1]}});
  for (int figure : figures)
    with({{Amount, figure}});
  for (int a : figures)
    for (int b : figures)
      if (a != b && apart(a, b))
        with({{Debit, a}, {Credit, b}});
  return tries;
}

} // namespace

std::string columnsThatRead(const CsvFile &file, std::size_t headerIndex) {
  const std::size_t width = file.records[headerIndex].size();
  const Contents k = contentsOf(file, headerIndex + 1, width);
  Columns base;
  base.fill(-1);
  std::vector<int> figures;
  for (std::size_t c = 0; c < width; ++c) {
    if (k.filled[c] == 0)
      continue;
    const int column = static_cast<int>(c);
    if (base[Date] < 0 && k.dates[c] * 2 > k.filled[c])
      base[Date] = column;
    else if (k.amounts[c] == k.filled[c] && figures.size() < 6)
      figures.push_back(column);
    else if (base[Description] < 0 && k.texts[c] * 2 > k.filled[c])
      base[Description] = column;
  }
  if (base[Date] < 0 || figures.empty())
    return "";
  for (const Columns &c : columnsToTry(k, base, figures))
    if (readsWell(file, {c, headerIndex + 1, std::nullopt, width}))
      return columnsText(c);
  return "";
}

std::string pairedColumns(const CsvFile &file, const Layout &layout, int missed) {
  const Columns &m = layout.columns;
  std::vector<Columns> tries;
  const auto with = [&](int debit, int credit) {
    Columns c = m;
    c[Amount] = -1, c[Debit] = debit, c[Credit] = credit;
    tries.push_back(c);
  };
  if (m[Amount] >= 0)
    with(std::min(m[Amount], missed), std::max(m[Amount], missed)),
        with(std::max(m[Amount], missed), std::min(m[Amount], missed));
  else if (m[Credit] < 0)
    with(m[Debit], missed);
  else if (m[Debit] < 0)
    with(missed, m[Credit]);
  for (const Columns &c : tries) {
    Layout tried = layout;
    tried.columns = c;
    if (readsWell(file, tried))
      return columnsText(c);
  }
  return "";
}

} // namespace pelkora::csv
