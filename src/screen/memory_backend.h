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

// Thrown by waitKey when the script has run out, so a scenario that drives
// the never-ending key loop comes to an end.
struct ScriptEnded : std::runtime_error {
  ScriptEnded() : std::runtime_error("key script ended") {}
};

class MemoryBackend : public ConsoleBackend {
public:
  void present(const ScreenModel &model) override;
  // The next step of the script: a key, or an event queued at this point.
  // A pause ends a wait that has a deadline (DeadlinePassed) and is passed
  // over by one without; so is a deadline that has already passed.
  KeyEvent waitKey(std::optional<KeyDeadline> deadline) override;
  // Counts; the screen stays as it is.
  void suspend() override { ++suspendCount; }
  void release() override { released = true; }
  void playTone(int frequency, double ticks) override;
  void hideCursor() override { cursorHidden = true; }

  void pushKey(Key key) { keys.push_back(key); }
  // Runs `action` when the script reaches this point, before the next key is
  // read: a test changes the world between two keys.
  void pushAction(std::function<void()> action);
  void pushCharacters(std::string_view text);
  // An event instead of the next key: a termination request from outside
  // (with its signal), the terminal gone, a suspend request (Ctrl+Z).
  void pushEvent(KeyEvent event);
  void pushTermination(int signal) { pushEvent({WaitEnd::TerminationRequested, {}, signal}); }
  void pushTerminalGone() { pushEvent({WaitEnd::TerminalGone, {}, 0}); }
  void pushSuspend() { pushEvent({WaitEnd::SuspendRequested, {}, 0}); }
  // The user pauses here, long enough for any deadline to pass.
  void pushPause() { pushEvent({WaitEnd::DeadlinePassed, {}, 0}); }
  // How many complete warning beeps (rising sweeps starting at 600 Hz) were heard.
  int beepCount() const;

  std::deque<Key> keys;
  // Actions waiting at a position of the key script (the number of keys
  // read before they run).
  std::deque<std::pair<std::size_t, std::function<void()>>> actions;
  // Events waiting at a position of the key script, likewise.
  std::deque<std::pair<std::size_t, KeyEvent>> events;
  // The end of the run once it came: every later wait returns it again.
  std::optional<KeyEvent> ended;
  std::size_t keysRead = 0;
  std::vector<Tone> tones;
  ScreenModel shown;
  int presentCount = 0;
  int suspendCount = 0;
  bool released = false;
  bool cursorHidden = false;
};

} // namespace pelkora
