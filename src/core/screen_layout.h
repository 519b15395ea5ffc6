#pragma once
// Where things stand on the screen besides the fields themselves: the rows
// that carry the list entries, the pages of the check list, the headings and
// the page indicator, and the rectangles of the panels and the quit box.

#include "register/register_data.h"

#include <algorithm>
#include <cstddef>

namespace pelkora {

// Rows 4 to 23 carry the entries of every list, one entry a row.
inline constexpr int kFirstListRow = 4;
inline constexpr int kLastListRow = 23;
inline constexpr int kRowsPerColumn = kLastListRow - kFirstListRow + 1;

// The check list is shown in pages of two columns of 20 checks, five pages
// for the 200 slots.
inline constexpr int kChecksPerPage = 2 * kRowsPerColumn;
inline constexpr int kPages = kMaxChecks / kChecksPerPage;
inline constexpr int kLastPageStart = (kPages - 1) * kChecksPerPage;

// Start of the page that shows check slot `slot`; the slot after a full list
// is still shown by the last page.
constexpr int pageStartOf(int slot) {
  return std::min(slot / kChecksPerPage, kPages - 1) * kChecksPerPage;
}
// One of the five page starts 0, 40, 80, 120, 160.
constexpr bool isPageStart(int start) {
  return start >= 0 && start <= kLastPageStart && start % kChecksPerPage == 0;
}
// 1 to 5 for a page start.
constexpr int pageNumberOf(int start) {
  return start / kChecksPerPage + 1;
}

// The lists' part of the screen starts in the column after the menu.
inline constexpr int kListAreaLeft = 17;

// Row 2: "Page " and the page digit.
inline constexpr int kPageRow = 2;
inline constexpr int kPageWordColumn = 22;
inline constexpr int kPageDigitColumn = 28;

// Row 3: the headings over the lists.
inline constexpr int kHeadingRow = 3;
inline constexpr int kChecksHeadingColumn = 23;
inline constexpr int kAtmHeadingColumn = 60;
inline constexpr int kDepositsHeadingColumn = 70;

// A rectangle as the screen primitives take it: save, clear and frame it,
// and print the saved characters back.
struct Rect {
  int left, right, top, bottom;
};
inline constexpr Rect kOtherPanel{21, 71, 5, 15};
inline constexpr Rect kColourPanel{20, 64, 10, 22};
inline constexpr Rect kSummaryPanel{19, 67, 3, 23};
// The bank statement's panel stands where the summary does.
inline constexpr Rect kStatementPanel = kSummaryPanel;
// The quit question's box: its frame stands in columns 19 to 68.
inline constexpr Rect kQuitBox{18, 68, 10, 14};
// The box that offers an earlier run's unsaved work back, on an otherwise
// blank screen: its frame in columns 7 to 74, rows 8 to 16; its text from
// row 10, column 10, at most 62 characters a line.
inline constexpr Rect kRecoveryBox{6, 74, 8, 16};
inline constexpr int kRecoveryTextRow = kRecoveryBox.top + 2;
inline constexpr int kRecoveryTextColumn = kRecoveryBox.left + 4;
inline constexpr std::size_t kRecoveryTextRoom = 62;

} // namespace pelkora
