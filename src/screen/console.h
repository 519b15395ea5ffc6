#pragma once
// The console operations every screen is drawn with: positioned output into
// the screen model in the current colours, reading characters back, keys and
// tones through a backend.

#include "screen/console_backend.h"
#include "screen/screen_model.h"

#include <functional>
#include <optional>
#include <string_view>

namespace pelkora {

class Console {
public:
  explicit Console(ConsoleBackend &backend) : backend_(&backend) {}

  // Every cell a space in the current colours; output position row 1, column 1.
  void clearScreen();
  // foreground 0..15, or 16..31 for the blinking form; background 0..7.
  // Values outside these ranges are refused and change nothing.
  void setColours(int foreground, int background);
  // A row or column outside the screen leaves the output position unchanged.
  void placeCursor(int row, int column);
  void hideCursor();
  // Characters fill consecutive columns and wrap after column 80. The screen
  // never scrolls: output that would run past row 25, column 80 is dropped.
  void printText(std::string_view text, bool lineEnd);
  // To that column of the current row, or of the next row when already past it.
  void tabTo(int column);
  // The character code shown there, or nothing outside the screen (column 0).
  std::optional<std::uint8_t> readScreenChar(int row, int column) const;
  // Shows the model, then waits for the next key (see ConsoleBackend::waitKey).
  // Returns a key, DeadlinePassed once `deadline` has passed without one, or
  // the end of the run (TerminationRequested, TerminalGone). A request to
  // suspend never comes back: it is carried out here (onSuspend) and the
  // wait goes on. So does the idle task, when its time comes first.
  KeyEvent waitForEvent(std::optional<KeyDeadline> deadline = std::nullopt);

  // What a request to suspend does, wherever a key is waited for; unset, the
  // device is suspended at once (suspendDevice).
  std::function<void()> onSuspend;
  // Gives the device back, stops the program until it is continued, then
  // shows the screen again exactly as it was.
  void suspendDevice() { backend_->suspend(); }
  // Gives the device back for good, as the run ends.
  void releaseDevice() { backend_->release(); }

  // Work that waits for a pause in the typing: `task` runs inside whichever
  // wait for a key reaches `due` without a key; the wait then goes on. One
  // task at a time: a second call replaces the first; it is dropped once it
  // has run.
  void runWhenIdle(KeyDeadline due, std::function<void()> task);
  bool idleTaskWaiting() const { return static_cast<bool>(idleTask_); }
  void playTone(int frequency, double ticks);

  // Sends the model to the device without reading a key.
  void present();

  const ScreenModel &model() const { return model_; }
  int outputRow() const { return row_; }
  int outputColumn() const { return column_; }
  std::uint8_t attribute() const { return attr_; }

private:
  ConsoleBackend *backend_;
  ScreenModel model_;
  int row_ = 1;
  int column_ = 1;
  std::uint8_t attr_ = 0x07;
  std::function<void()> idleTask_;
  KeyDeadline idleDue_{};
};

// Shows the model and waits for the next key. Throws RunInterrupted when
// the run is to end instead.
Key waitForKey(Console &console);

} // namespace pelkora
