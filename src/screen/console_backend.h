#pragma once
// What a console needs from a device: keys in, tones out, the model shown.

#include "screen/keys.h"
#include "screen/screen_model.h"

#include <optional>

namespace pelkora {

class ConsoleBackend {
public:
  virtual ~ConsoleBackend() = default;
  // Shows the model; a backend may send only what changed since the last call.
  virtual void present(const ScreenModel &model) = 0;
  // A key if one is waiting. May block briefly for input before it returns
  // empty, so a polling caller does not spin the processor.
  virtual std::optional<Key> pollKey() = 0;
  // Frequency in hertz, duration in clock ticks of 1/18.2 second.
  virtual void playTone(int frequency, double ticks) = 0;
  virtual void hideCursor() = 0;
};

} // namespace pelkora
