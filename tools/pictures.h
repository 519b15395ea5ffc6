#pragma once
// The pictures of the program shown in the README, each made by playing a
// key script through the real start-up and key loop on the memory backend.

#include "screen/keys.h"
#include "screen/screen_model.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pelkora::tools {

struct Picture {
  // File name under the pictures directory.
  std::string_view file;
  // The picture's accessible name.
  std::string_view title;
  // Whether the month of monthKeys() is typed first.
  bool afterMonth;
  // Keys played after start-up (and after the month); the first key leaves
  // the title screen, so with no keys at all the title stays on screen.
  std::string_view keys;
  // Whether the program starts on the November register with the bank's
  // November statement, as `pelkora --statement november.ofx`; the month of
  // monthKeys() is then not typed.
  bool withStatement;
};

std::span<const Picture> pictures();

// The keys of a realistic month, from the key that leaves the title screen to
// the last tick in the mark columns.
std::string_view monthKeys();

// Starts the program in a fresh empty directory, plays the keys and returns
// the screen as the backend last showed it. Throws std::runtime_error when
// start-up fails.
ScreenModel playPicture(const Picture &picture);

} // namespace pelkora::tools
