#pragma once
// The words of a heading, a type or a row as the reader compares them:
// lower case, accents off, words written together parted.

#include "statement/statement.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace pelkora::csv {

// Of ASCII only, whatever the locale: a date's parts, a heading's words.
inline bool isLower(char c) {
  return c >= 'a' && c <= 'z';
}

// A text of the file in lower case, its accented letters of Latin-1 as
// their plain ones ("\u00E9" "e", "\u00DF" "ss"), every other character
// but a letter or digit of ASCII left as it is.
std::string plainLetters(std::string_view bytes, Charset charset);

// A text as words: lower case, words written together parted, accents
// off, and every run of characters that are no letters or digits one blank.
std::string plainWords(std::string_view text, Charset charset);

// A heading (or a type) as the wordings are written: its words, without a
// unit or currency in brackets, which says nothing of the role ("Amount
// (USD)").
std::string normalized(std::string_view header, Charset charset);

// The words of a normalized text.
std::vector<std::string_view> wordsOf(std::string_view text);

template <std::size_t N> bool hasWord(std::string_view text, const std::string_view (&words)[N]) {
  for (std::string_view word : wordsOf(text))
    if (std::find(std::begin(words), std::end(words), word) != std::end(words))
      return true;
  return false;
}

// Whether a normalized text holds the words of `phrase` one after another.
bool hasPhrase(std::string_view text, std::string_view phrase);

// Without the blanks, tabs and line breaks at either end.
std::string_view trim(std::string_view text);

} // namespace pelkora::csv
