/*
 * Decides whether the file's dates put the day or the month first, then writes them as ISO dates
 * into the lines and the running balances. settleDates asks dateOrderOf, which goes from the
 * strongest evidence to the weakest: the order given, numbers above 12, the running balances, the
 * period covered, and last the words of headings and currencies. A test that favours neither
 * reading gives nothing and leaves the question to the next. Dates, rows and lines are matched by
 * index throughout, so the three lists of ReadLines must stay in step.
 */
#include "statement/csv_date_order.h"

#include "statement/csv_amounts.h"
#include "statement/csv_columns.h"
#include "statement/csv_dates.h"
#include "statement/csv_file.h"
#include "statement/csv_rows.h"
#include "statement/csv_words.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelkora::csv {

namespace {

// A date that does not exist in the order asked for stays in the list as an empty text, which
// keeps the indexes and lets the callers rule that order out.
std::vector<std::string> isoDates(const ReadLines &read, bool dayFirst) {
  std::vector<std::string> dates;
  for (const DateCell &date : read.dates)
    dates.push_back(isoDate(date, dayFirst));
  return dates;
}

// The order under which the dates follow the running balances: where the
// balances chain in file order (or against it) the lines are listed as
// they happened, and a reading that has the dates go back and forth is
// wrong.
std::optional<bool> orderByBalances(const ReadLines &read) {
  if (!read.everyLineHasBalance || read.balances.size() < 2)
    return std::nullopt;
  const bool forward = balancesFollow(read.balances, true);
  // Balances that chain both ways, or neither way, do not tell the direction of the file.
  if (forward == balancesFollow(read.balances, false))
    return std::nullopt;
  const auto inOrder = [&](bool dayFirst) {
    const std::vector<std::string> dates = isoDates(read, dayFirst);
    // ISO dates sort as text. Equal neighbours are in order, since a day can have several lines.
    for (std::size_t i = 1; i < dates.size(); ++i)
      if (dates[i].empty() || dates[i - 1].empty() ||
          (forward ? dates[i - 1] > dates[i] : dates[i - 1] < dates[i]))
        return false;
    return true;
  };
  const bool dayFirst = inOrder(true);
  // Oldest first, 05/03 then 02/04 is 5 March and 2 April read day first, but 3 May and 4 February
  // read month first, which goes back: day first it is. Where both readings or neither keep the
  // order, nothing is decided.
  if (dayFirst == inOrder(false))
    return std::nullopt;
  return dayFirst;
}

// A statement covers a month or a few; a reading that spreads the same
// lines over more is wrong.
constexpr int kBelievablePeriodDays = 92;

// 01/05 and 12/05 of one year lie 11 days apart read day first, but eleven months apart read month
// first, past the 92 days: day first is taken.
std::optional<bool> orderByPeriod(const ReadLines &read) {
  const auto believable = [&](bool dayFirst) {
    const std::vector<std::string> dates = isoDates(read, dayFirst);
    // Has to come before the span is worked out: an empty text would sort as the earliest date.
    if (std::any_of(dates.begin(), dates.end(), [](const std::string &d) { return d.empty(); }))
      return false;
    // Needs at least one date. dateOrderOf gets this far only after finding one whose two numbers
    // differ.
    const auto [first, last] = std::minmax_element(dates.begin(), dates.end());
    return dayNumber(*last) - dayNumber(*first) <= kBelievablePeriodDays;
  };
  const bool dayFirst = believable(true);
  if (dayFirst == believable(false))
    return std::nullopt;
  return dayFirst;
}

// Words of headings and currencies that tell where a bank is, and so the
// order of its dates: weak evidence, taken only where nothing else tells.
constexpr std::string_view kDayFirstWords[] = {"datum",
                                               "buchungstag",
                                               "buchungsdatum",
                                               "valuta",
                                               "valutadatum",
                                               "betrag",
                                               "umsatz",
                                               "bedrag",
                                               "montant",
                                               "importe",
                                               "fecha",
                                               "libelle",
                                               "soll",
                                               "haben",
                                               "debet",
                                               "af",
                                               "bij",
                                               "saldo",
                                               "solde",
                                               "kontostand",
                                               "omschrijving",
                                               "concepto",
                                               "verwendungszweck",
                                               "operation",
                                               "valeur",
                                               "cheque",
                                               "paid",
                                               "money",
                                               "eur",
                                               "euro",
                                               "euros",
                                               "gbp",
                                               "chf"};
constexpr std::string_view kMonthFirstWords[] = {"check", "chk", "usd"};

// +1 where a text suggests dates day first, -1 month first, 0 neither.
int regionOf(std::string_view text, Charset charset) {
  // The day-first words are tried first, so a text with words of both kinds counts as day first.
  const std::string words = plainWords(text, charset);
  if (hasWord(words, kDayFirstWords) ||
      plainLetters(text, charset).find("\u00A3") != std::string::npos)
    return 1;
  if (hasWord(words, kMonthFirstWords) ||
      plainLetters(text, charset).find("us$") != std::string::npos)
    return -1;
  return 0;
}

std::optional<bool> orderByRegion(const RowReading &r, const ReadLines &read) {
  std::vector<std::string_view> texts;
  if (r.layout.header)
    for (const std::string &heading : r.file.records[*r.layout.header])
      texts.push_back(heading);
  // A sample of the first 40 rows is enough for a hint this weak.
  for (std::size_t i = 0; i < read.rows.size() && i < 40; ++i)
    for (Role role : kFigureRoles)
      texts.push_back(cell(r.file.records[read.rows[i]], r.layout.columns[role]));
  bool dayFirst = false, monthFirst = false;
  // Signs are noted, not counted: one heading "betrag" and one cell with "usd" cancel out, however
  // many others agree with either.
  for (std::string_view text : texts) {
    const int region = regionOf(text, r.file.charset);
    dayFirst = dayFirst || region > 0;
    monthFirst = monthFirst || region < 0;
  }
  if (dayFirst == monthFirst)
    return std::nullopt;
  return dayFirst;
}

DateReading dateOrderOf(const RowReading &r, const ReadLines &read, DateOrder given) {
  if (given != DateOrder::Open)
    return {given == DateOrder::DayFirst, "as --columns says", true};
  bool dayAbove = false, monthAbove = false, dots = false, differ = false;
  for (const DateCell &date : read.dates) {
    if (!date.orderOpen)
      continue;
    dots = dots || date.dayFirstOnly;
    if (date.dayFirstOnly)
      continue;
    dayAbove = dayAbove || date.first > 12;
    monthAbove = monthAbove || date.second > 12;
    differ = differ || date.first != date.second;
  }
  // Comes before the month test, so with both 13/02 and 02/13 in a file the day goes first, and
  // settleDates then refuses the second as unreadable.
  if (dayAbove || dots)
    return {true, "", true};
  // Where the open dates are all like 05/05, or there are none, both readings agree and month
  // first is as good as the other.
  if (monthAbove || !differ)
    return {false, "", true};
  if (const auto order = orderByBalances(read))
    return {*order, "as the running balances order them", true};
  if (const auto order = orderByPeriod(read))
    return {*order, "as the period they cover shows", true};
  if (const auto order = orderByRegion(r, read))
    return {*order, "as the headings and currency suggest", true};
  // Month first here is a mere placeholder; `settled` is false, and settleDates acts on that.
  return {false, "", false};
}

// The refusal of dates that read both ways, on the first that reads as two
// dates.
std::string undecidedDates(const RowReading &r, const ReadLines &read) {
  std::size_t i = 0;
  // Skips dates that would make a poor example, such as 05/05, which is the same day both ways.
  // The bound keeps `i` on the last date at most.
  while (i + 1 < read.dates.size() &&
         (read.dates[i].dayFirstOnly || read.dates[i].first == read.dates[i].second))
    ++i;
  const std::size_t row = read.rows[i];
  return rowName(r.file, row) + ": the date " +
         quoted(r.file, cell(r.file.records[row], r.layout.columns[Date])) + " is " +
         isoDate(read.dates[i], true) + " read day first and " + isoDate(read.dates[i], false) +
         " read month first, and nothing in the file tells which; say which with --columns "
         "dates=day-first or --columns dates=month-first";
}

} // namespace

std::optional<std::string> settleDates(const RowReading &r, DateOrder given, ReadLines &read,
                                       DateReading &reading) {
  reading = dateOrderOf(r, read, given);
  // A trial goes on with the placeholder order instead of refusing, and the caller can see from
  // `reading.settled` that it was not decided.
  if (!reading.settled && !r.trial)
    return undecidedDates(r, read);
  for (std::size_t i = 0; i < read.lines.size(); ++i) {
    read.lines[i].date = isoDate(read.dates[i], reading.dayFirst);
    if (!read.lines[i].date.empty())
      continue;
    const std::string text(cell(r.file.records[read.rows[i]], r.layout.columns[Date]));
    // Tells a date that is wrong in both orders, such as 31/02, from one that fails only in the
    // order chosen; only the latter gets the order named in its refusal.
    const bool otherWay = !isoDate(read.dates[i], !reading.dayFirst).empty();
    const std::string order = reading.dayFirst ? "day first" : "month first";
    return rowName(r.file, read.rows[i]) + ": cannot read the date " + quoted(r.file, text) +
           (!otherWay ? ""
            : given != DateOrder::Open
                ? " " + order + ", as --columns says"
                : " (other dates of the file put the " +
                      std::string(reading.dayFirst ? "day" : "month") + " first)");
  }
  // Runs once the lines have their dates, which the balances copy through their line index.
  // closingBalance looks for the latest of these dates, so it has to come after settleDates.
  for (Balanced &b : read.balances)
    b.date = read.lines[b.line].date;
  return std::nullopt;
}

} // namespace pelkora::csv
