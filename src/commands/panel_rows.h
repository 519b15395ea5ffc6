#pragma once
// The inside of the summary and of the panels its size (the statement's
// panel, the list of causes of a difference): the columns it spans and
// where words start, and, for those built a row at a time as text and
// then printed, the placing of text in a row.

#include "core/screen_layout.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace pelkora {

// The frame's columns carry the panel; a blank between them and the text,
// for a figure touching the frame reads as one with it.
inline constexpr int kInnerLeft = kSummaryPanel.left + 2;
inline constexpr int kInnerWidth = kSummaryPanel.right - kInnerLeft;
inline constexpr int kTextColumn = 24;

inline std::string blankRow() {
  return std::string(static_cast<std::size_t>(kInnerWidth), ' ');
}

// Text placed into a row of the inside at a screen column; what would pass
// the frame is cut.
inline void place(std::string &row, int column, std::string_view text) {
  const int at = column - kInnerLeft;
  if (at < 0 || at >= kInnerWidth)
    return;
  const std::size_t room = static_cast<std::size_t>(kInnerWidth - at);
  row.replace(static_cast<std::size_t>(at), std::min(room, text.size()), text.substr(0, room));
}

} // namespace pelkora
