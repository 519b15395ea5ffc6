#pragma once
// What a console needs from a device: keys in, tones out, the model shown.

#include "screen/keys.h"
#include "screen/screen_model.h"

#include <chrono>
#include <cstdint>
#include <optional>

namespace pelkora {

using KeyClock = std::chrono::steady_clock;
// The latest moment a wait for a key may end without one.
using KeyDeadline = KeyClock::time_point;

// What ended a wait for a key.
enum class WaitEnd : std::uint8_t {
  Key,            // a key was pressed: `KeyEvent::key`
  DeadlinePassed, // the caller's deadline came first
  // Ctrl+Z, or a stop sent from outside: the program is to be suspended as
  // a shell suspends a job (the console does it, see Console).
  SuspendRequested,
  // SIGHUP, SIGTERM, SIGINT or SIGQUIT from outside (`KeyEvent::signal`):
  // the run is to end now, without the user, saving nothing.
  TerminationRequested,
  // The terminal's input ended or failed (the window was closed, the
  // connection dropped): no one can answer any more.
  TerminalGone,
};

struct KeyEvent {
  WaitEnd end = WaitEnd::Key;
  Key key{};      // for WaitEnd::Key
  int signal = 0; // for WaitEnd::TerminationRequested
  friend bool operator==(const KeyEvent &, const KeyEvent &) = default;
};

// Thrown out of a wait for a key that must end the run (a termination
// request, the terminal gone), so that whatever waits for it unwinds to the
// one place that ends the run. Not a std::exception: nothing that handles
// errors may take it for one.
struct RunInterrupted {
  KeyEvent event;
};

class ConsoleBackend {
public:
  virtual ~ConsoleBackend() = default;
  // Shows the model; a backend may send only what changed since the last call.
  // Rows outside model.writtenRows() are as they were at the last call: the
  // console forgets the written rows after each.
  virtual void present(const ScreenModel &model) = 0;
  // Blocks until a key is pressed, the deadline passes (none: no limit), or
  // the run is to be suspended or ended. While nothing happens it makes no
  // system call and has no wake-up. Once the run is to end (termination,
  // terminal gone) every further wait says so again at once.
  virtual KeyEvent waitKey(std::optional<KeyDeadline> deadline) = 0;
  // Gives the device back and stops the program until it is continued, then
  // takes the device again and shows the last model exactly as it was.
  virtual void suspend() = 0;
  // Gives the device back for good, as it was before the program took it,
  // where there still is one; nothing is shown after it.
  virtual void release() = 0;
  // Frequency in hertz, duration in clock ticks of 1/18.2 second.
  virtual void playTone(int frequency, double ticks) = 0;
  virtual void hideCursor() = 0;
  // Where the console's output goes next (1-based; column 81 behind a full
  // row, row 26 after the last line end): a device that shows a cursor
  // shows it there from the next present on, as a PC's cursor stands.
  virtual void placeCursor(int /*row*/, int /*column*/) {}
};

} // namespace pelkora
