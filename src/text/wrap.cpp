#include "text/wrap.h"

#include <algorithm>
#include <utility>

namespace pelkora {

std::vector<std::string> wrapWords(std::string_view text, std::size_t width, LongWords longWords) {
  width = std::max<std::size_t>(width, 1);
  std::vector<std::string> lines;
  std::string line;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t blank = std::min(text.find(' ', at), text.size());
    std::string_view word = text.substr(at, blank - at);
    at = blank + 1;
    // An empty word is a second blank in a row: kept as a blank while the
    // line has room for it.
    if (!line.empty() && line.size() + 1 + word.size() > width)
      lines.push_back(std::exchange(line, std::string()));
    if (longWords == LongWords::Broken)
      for (; word.size() > width; word.remove_prefix(width))
        lines.emplace_back(word.substr(0, width));
    if (!line.empty())
      line += ' ';
    line += word;
  }
  if (!line.empty())
    lines.push_back(std::move(line));
  return lines;
}

std::string inWords(const std::vector<std::string> &items) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i)
    text += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
  return text;
}

} // namespace pelkora
