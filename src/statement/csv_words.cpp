/*
 * Turns raw text into lower-case words parted by single blanks, so that headings and types can be
 * compared as plain strings. normalized cuts off a bracketed unit and hands the rest to
 * plainWords, which parts joined words and then lowers and unaccents them through plainLetters.
 * wordsOf and hasPhrase expect text already in that form and split or match at blanks only.
 */
#include "statement/csv_words.h"

#include "text/utf8.h"

#include <array>
#include <cctype>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pelkora::csv {

namespace {

bool isUpper(char c) {
  return c >= 'A' && c <= 'Z';
}

// The letters U+00C0 to U+00FF without their accents, as a header is
// matched; empty for the two signs among them.
constexpr std::array<std::string_view, 64> kUnaccented = {
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i",  "i",
    "d", "n", "o", "o", "o", "o", "o",  "",  "o", "u", "u", "u", "u", "y", "th", "ss",
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i",  "i",
    "d", "n", "o", "o", "o", "o", "o",  "",  "o", "u", "u", "u", "u", "y", "th", "y"};

// Words written together parted by a blank: "CheckNumber" and "IDNumber"
// are "Check Number" and "ID Number".
std::string partedWords(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // The second case parts a run of capitals before its last letter: in "IDNumber" the N follows
    // D and precedes u, so the blank goes before N, while "ATM" stays whole.
    const bool startsWord = i > 0 && isUpper(c) &&
                            (isLower(text[i - 1]) ||
                             (isUpper(text[i - 1]) && i + 1 < text.size() && isLower(text[i + 1])));
    if (startsWord)
      out.push_back(' ');
    out.push_back(c);
  }
  return out;
}

} // namespace

std::string plainLetters(std::string_view bytes, Charset charset) {
  const std::string text = cleanText(bytes, charset);
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      out.push_back(static_cast<char>(std::tolower(b)));
      continue;
    }
    const Utf8Char c = decodeUtf8(std::string_view(text).substr(i));
    if (c.kind == Utf8Char::Kind::Character && c.ch >= 0xC0 && c.ch <= 0xFF &&
        !kUnaccented[c.ch - 0xC0].empty())
      out += kUnaccented[c.ch - 0xC0];
    else
      out.append(text, i, c.length);
    // The loop's own step adds the last one, so a two-byte letter moves i by two.
    i += c.length - 1;
  }
  return out;
}

std::string plainWords(std::string_view text, Charset charset) {
  // Parting comes first because it goes by capitals, which plainLetters removes.
  const std::string plain = plainLetters(partedWords(text), charset);
  std::string out;
  for (char c : plain) {
    if (std::isalnum(static_cast<unsigned char>(c)))
      out.push_back(c);
    else if (!out.empty() && out.back() != ' ')
      out.push_back(' ');
  }
  while (!out.empty() && out.back() == ' ')
    out.pop_back();
  return out;
}

std::string normalized(std::string_view header, Charset charset) {
  std::string_view cut = header;
  // A bracket in first place is not cut at, since nothing would be left: "(USD) Amount" becomes
  // "usd amount".
  if (const auto bracket = cut.find('('); bracket != std::string_view::npos && bracket > 0)
    cut = cut.substr(0, bracket);
  return plainWords(cut, charset);
}

// The views point into the caller's text, which must outlive them.
std::vector<std::string_view> wordsOf(std::string_view text) {
  std::vector<std::string_view> words;
  while (!text.empty()) {
    const auto blank = text.find(' ');
    words.push_back(text.substr(0, blank));
    text = blank == std::string_view::npos ? std::string_view() : text.substr(blank + 1);
  }
  return words;
}

bool hasPhrase(std::string_view text, std::string_view phrase) {
  // The added blanks let a phrase match at either end, yet only as whole words: "fee" is found in
  // "atm fee" but not in "coffee".
  const std::string padded = " " + std::string(text) + " ";
  return padded.find(" " + std::string(phrase) + " ") != std::string::npos;
}

std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos)
    return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

} // namespace pelkora::csv
