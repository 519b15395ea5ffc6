/*
 * Drawing writes character and attribute cells into an in-memory screen model, and nothing reaches
 * the device until present() hands that model to the backend. The output position and current
 * attribute carry over from one call to the next. Waiting for a key presents first, then deals
 * with suspend requests and the idle task inside its loop, so callers see only keys, passed
 * deadlines and the end of the run.
 */
#include "screen/console.h"

namespace pelkora {

void Console::clearScreen() {
  for (int r = 1; r <= kRows; ++r)
    for (int c = 1; c <= kColumns; ++c)
      model_.at(r, c) = Cell{' ', attr_};
  row_ = 1;
  column_ = 1;
}

void Console::setColours(int foreground, int background) {
  if (foreground < 0 || foreground > 31 || background < 0 || background > 7)
    return;
  // Colours 16..31 keep their low four bits and set bit 7: foreground 20 on background 1 gives
  // 0x80 | 0x10 | 0x04 = 0x94.
  const int blink = foreground >= 16 ? 0x80 : 0;
  attr_ = static_cast<std::uint8_t>(blink | (background << 4) | (foreground & 0x0F));
}

void Console::placeCursor(int row, int column) {
  if (!onScreen(row, column))
    return;
  row_ = row;
  column_ = column;
}

void Console::hideCursor() {
  backend_->hideCursor();
}

void Console::printText(std::string_view text, bool lineEnd) {
  for (char ch : text) {
    if (column_ > kColumns) {
      column_ = 1;
      ++row_;
    }
    if (row_ > kRows)
      break;
    model_.at(row_, column_) = Cell{static_cast<std::uint8_t>(ch), attr_};
    ++column_;
  }
  // Text that ended in column 80 waits behind it (column 81), so a line end
  // moves on exactly one row, never two.
  if (lineEnd) {
    column_ = 1;
    ++row_;
  }
}

void Console::tabTo(int column) {
  if (column < 1 || column > kColumns)
    return;
  // Behind a full row column_ is 81, so every valid target then lands on the next row.
  if (column_ > column)
    ++row_;
  column_ = column;
}

std::optional<std::uint8_t> Console::readScreenChar(int row, int column) const {
  if (!onScreen(row, column))
    return std::nullopt;
  return model_.at(row, column).ch;
}

KeyEvent Console::waitForEvent(std::optional<KeyDeadline> deadline) {
  for (;;) {
    present();
    std::optional<KeyDeadline> wake = deadline;
    if (idleTask_ && (!wake || idleDue_ < *wake))
      wake = idleDue_;
    const KeyEvent event = backend_->waitKey(wake);
    if (event.end == WaitEnd::SuspendRequested) {
      if (onSuspend)
        onSuspend();
      else
        backend_->suspend();
      continue;
    }
    if (event.end != WaitEnd::DeadlinePassed)
      return event;
    // The earlier of the two deadlines has passed.
    if (idleTask_ && (!deadline || idleDue_ <= *deadline)) {
      // The task is taken out before it runs, so a task that calls runWhenIdle again keeps its new
      // entry.
      const std::function<void()> task = std::move(idleTask_);
      idleTask_ = nullptr;
      task();
      continue;
    }
    return event;
  }
}

void Console::runWhenIdle(KeyDeadline due, std::function<void()> task) {
  idleDue_ = due;
  idleTask_ = std::move(task);
}

void Console::playTone(int frequency, double ticks) {
  backend_->playTone(frequency, ticks);
}

void Console::present() {
  backend_->placeCursor(row_, column_);
  backend_->present(model_);
  // Only after the backend has read the written rows may they be forgotten, or changes would go
  // unsent.
  model_.forgetWrittenRows();
}

Key waitForKey(Console &console) {
  for (;;) {
    const KeyEvent event = console.waitForEvent();
    if (event.end == WaitEnd::Key)
      return event.key;
    if (event.end == WaitEnd::TerminationRequested || event.end == WaitEnd::TerminalGone)
      throw RunInterrupted{event};
  }
}

} // namespace pelkora
