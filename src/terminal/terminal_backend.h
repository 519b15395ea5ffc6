#pragma once
// The console backend of a real terminal: the session with the terminal and
// its signals, the terminal description's capabilities, the glyphs and the
// frame writer put together, and the keys read and decoded.

#include "screen/console_backend.h"

#include <memory>
#include <optional>
#include <string>

namespace pelkora {

class TerminalBackend : public ConsoleBackend {
public:
  // Takes over the terminal. Throws std::runtime_error with a one-line
  // message, before anything is sent or changed, when the terminal cannot be
  // used (no terminal, TERM unset, unknown or unable to show a full screen).
  TerminalBackend();
  // Gives the terminal back as it was.
  ~TerminalBackend() override;
  TerminalBackend(const TerminalBackend &) = delete;
  TerminalBackend &operator=(const TerminalBackend &) = delete;

  // At start, before anything else is done: returns once the terminal is at
  // least 80x25. Until then a notice says how large it must be and that Esc
  // leaves; Esc throws std::runtime_error (the words say why nothing
  // started), an end from outside throws RunInterrupted.
  void waitForFullSize();

  void present(const ScreenModel &model) override;
  KeyEvent waitKey(std::optional<KeyDeadline> deadline) override;
  void suspend() override;
  void release() override;
  void playTone(int frequency, double ticks) override;
  void hideCursor() override;
  void placeCursor(int row, int column) override;

private:
  struct State;
  std::unique_ptr<State> state_;
};

} // namespace pelkora
