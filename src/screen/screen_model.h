#pragma once
// The 80x25 text screen held in memory. It is the source of truth for what
// the user sees: fields are read back from it, backends only show it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace pelkora {

inline constexpr int kRows = 25;
inline constexpr int kColumns = 80;

// One cell: a code page 437 character and a PC text attribute (bits 0-3 text
// colour, bits 4-6 background, bit 7 blink). Code 0 is a character of its own:
// it shows blank but reads back as 0, unlike a space.
// Two bytes and no padding, so models and rows compare as bytes.
struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;
  friend bool operator==(Cell, Cell) = default;

  int foreground() const { return attr & 0x0F; }
  int background() const { return (attr >> 4) & 0x07; }
  bool blink() const { return (attr & 0x80) != 0; }
};

inline bool onScreen(int row, int column) {
  return row >= 1 && row <= kRows && column >= 1 && column <= kColumns;
}

// A set of rows, bit row-1 for each (1-based) row in it.
using RowSet = std::uint32_t;
inline constexpr RowSet kAllRows = (RowSet{1} << kRows) - 1;
inline constexpr RowSet rowBit(int row) {
  return RowSet{1} << (row - 1);
}

class ScreenModel {
public:
  // 1-based row and column; callers check onScreen() first. A cell taken
  // to be changed puts its row among the written rows.
  Cell &at(int row, int column) {
    written_ |= rowBit(row);
    return cells_[index(row)][index(column)];
  }
  const Cell &at(int row, int column) const { return cells_[index(row)][index(column)]; }
  friend bool operator==(const ScreenModel &a, const ScreenModel &b) {
    return std::memcmp(a.cells_.data(), b.cells_.data(), sizeof a.cells_) == 0;
  }
  // Whether a row (1-based) is the same in both, compared as bytes: a frame
  // skips its unchanged rows without looking at each cell.
  bool sameRow(const ScreenModel &other, int row) const {
    return std::memcmp(cells_[index(row)].data(), other.cells_[index(row)].data(),
                       sizeof cells_[0]) == 0;
  }
  void copyRow(const ScreenModel &from, int row) { cells_[index(row)] = from.cells_[index(row)]; }

  // The rows written to since forgetWrittenRows(). The console forgets them
  // each time it has shown the model, so a backend compares only these rows
  // with what it showed last: a key touches the rows it drew, not the whole
  // screen twice. Copies and comparisons of models leave the set out.
  RowSet writtenRows() const { return written_; }
  void forgetWrittenRows() { written_ = 0; }

private:
  static std::size_t index(int oneBased) { return static_cast<std::size_t>(oneBased - 1); }

  std::array<std::array<Cell, kColumns>, kRows> cells_{};
  RowSet written_ = kAllRows;
};
static_assert(sizeof(Cell) == 2 && sizeof(std::array<Cell, kColumns>) == 2 * kColumns);

} // namespace pelkora
