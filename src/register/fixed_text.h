#pragma once
// A record field of fixed width. Storing keeps the first characters up to the
// width and fills a shorter text with spaces; a field never written holds
// code 0 in every position, which shows blank but is not a space.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace pelkora {

// A text without the blanks at its ends, as items and fields are compared
// and read: fields are filled out with blanks, and files put blanks around
// items. Empty where the text is blank.
inline std::string_view withoutBlankEnds(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos)
    return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

template <std::size_t Width> class FixedText {
public:
  static constexpr std::size_t width = Width;

  FixedText() { bytes_.fill('\0'); }
  explicit FixedText(std::string_view text) : FixedText() { store(text); }

  void store(std::string_view text) {
    for (std::size_t i = 0; i < Width; ++i)
      bytes_[i] = i < text.size() ? text[i] : ' ';
  }
  // Back to the never-written state.
  void reset() { bytes_.fill('\0'); }

  std::string text() const { return std::string(bytes_.data(), Width); }
  std::string_view view() const { return std::string_view(bytes_.data(), Width); }
  char operator[](std::size_t i) const { return bytes_[i]; }
  bool neverWritten() const {
    for (char c : bytes_)
      if (c != '\0')
        return false;
    return true;
  }
  friend bool operator==(const FixedText &, const FixedText &) = default;

private:
  std::array<char, Width> bytes_;
};

} // namespace pelkora
