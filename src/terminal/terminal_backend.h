#pragma once
// The console backend of a real terminal, drawn from its terminal description
// (the terminfo part of ncurses).

#include "screen/console_backend.h"

#include <memory>

namespace pelkora {

class TerminalBackend : public ConsoleBackend {
public:
  // Takes over the terminal. Throws std::runtime_error with a one-line
  // message when the terminal cannot be used.
  TerminalBackend();
  // Gives the terminal back as it was.
  ~TerminalBackend() override;
  TerminalBackend(const TerminalBackend &) = delete;
  TerminalBackend &operator=(const TerminalBackend &) = delete;

  void present(const ScreenModel &model) override;
  std::optional<Key> pollKey() override;
  void playTone(int frequency, double ticks) override;
  void hideCursor() override;

private:
  struct State;
  std::unique_ptr<State> state_;
};

} // namespace pelkora
