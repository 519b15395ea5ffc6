#pragma once
// A date cell read in the forms banks write, before the file tells the
// order of day and month.

#include "statement/statement.h"

#include <string>
#include <string_view>

namespace pelkora::csv {

// A date cell as read: a date, no date at all (words, a blank), or what
// has a date's form but is none ("31.02.2026", "11/13/2026" month first).
struct DateCell {
  enum Kind { NoDate, Dated, BadDate } kind = NoDate;
  int year = 0;
  // The two numbers before the year of a date that may be day first or
  // month first ("03/11/2026"), or the month and the day where the form
  // tells them.
  int first = 0, second = 0;
  bool orderOpen = false;
  bool dayFirstOnly = false; // dotted dates are day first
};

// A time of day after the date is passed over.
DateCell readDateCell(std::string_view text, Charset charset);

// YYYY-MM-DD of a date cell read, in the file's order of day and month;
// empty where that is no date.
std::string isoDate(const DateCell &date, bool dayFirst);

// Whether a text is a date of the calendar read one way or the other.
bool looksLikeDate(std::string_view text, Charset charset);

// The days from a fixed day to a YYYY-MM-DD date, for the length of a
// period.
int dayNumber(std::string_view iso);

} // namespace pelkora::csv
