#pragma once
// A console backend without a device, for tests and tools: keys come from a
// script, tones are recorded, the model is kept as last presented.

#include "screen/console_backend.h"

#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace pelkora {

struct Tone {
  int frequency;
  double ticks;
};

// Thrown by pollKey when the script has run out, so a scenario that drives
// the never-ending key loop comes to an end.
struct ScriptEnded : std::runtime_error {
  ScriptEnded() : std::runtime_error("key script ended") {}
};

class MemoryBackend : public ConsoleBackend {
public:
  void present(const ScreenModel &model) override;
  std::optional<Key> pollKey() override;
  void playTone(int frequency, double ticks) override;
  void hideCursor() override { cursorHidden = true; }

  void pushKey(Key key) { keys.push_back(key); }
  // Runs `action` when the script reaches this point, before the next key is
  // read: a test changes the world between two keys.
  void pushAction(std::function<void()> action);
  void pushCharacters(std::string_view text);
  // How many complete warning beeps (rising sweeps starting at 600 Hz) were heard.
  int beepCount() const;

  std::deque<Key> keys;
  // Actions waiting at a position of the key script (the number of keys
  // read before they run).
  std::deque<std::pair<std::size_t, std::function<void()>>> actions;
  std::size_t keysRead = 0;
  std::vector<Tone> tones;
  ScreenModel shown;
  int presentCount = 0;
  bool cursorHidden = false;
};

} // namespace pelkora
