#pragma once
// Decimal numbers read from text, through the standard library's reader.

#include <charconv>
#include <optional>
#include <string_view>
#include <system_error>

namespace pelkora {

// `text` whole as a number of type T: digits, after a minus sign for a
// signed T; nothing for any other character (a plus sign, a blank), for an
// empty text and for a value T cannot hold.
template <class T> std::optional<T> decimalNumber(std::string_view text) {
  T value{};
  const char *const end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || stop != end)
    return std::nullopt;
  return value;
}

} // namespace pelkora
