#pragma once
// A fixed array indexed by the program's own int numbers: list slots, screen
// rows, cells of a letter.

#include <array>
#include <cassert>
#include <concepts>
#include <cstddef>
#include <utility>

namespace pelkora {

// N slots indexed by slot number. Slot numbers are ints throughout the
// program (rows, pages and counts are); the one conversion to an array index
// is here, with the range checked in debug builds.
template <class Item, int N> class Slots {
public:
  template <std::integral Index> constexpr Item &operator[](Index slot) {
    return items_[checked(slot)];
  }
  template <std::integral Index> constexpr const Item &operator[](Index slot) const {
    return items_[checked(slot)];
  }
  static constexpr int size() { return N; }
  constexpr Item *data() { return items_.data(); }
  constexpr const Item *data() const { return items_.data(); }
  constexpr auto begin() { return items_.begin(); }
  constexpr auto end() { return items_.end(); }
  constexpr auto begin() const { return items_.begin(); }
  constexpr auto end() const { return items_.end(); }
  friend bool operator==(const Slots &, const Slots &) = default;

private:
  template <std::integral Index> static constexpr std::size_t checked(Index slot) {
    assert(std::cmp_greater_equal(slot, 0) && std::cmp_less(slot, N) && "slot outside the list");
    return static_cast<std::size_t>(slot);
  }

  std::array<Item, static_cast<std::size_t>(N)> items_{};
};

} // namespace pelkora
