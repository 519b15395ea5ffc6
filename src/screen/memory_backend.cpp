/*
 * Replays a scripted run: keys, actions and events wait in three queues, and keysRead is the clock
 * that makes an action or event due. A wait runs the due actions first, then answers with a
 * remembered end, a passed deadline, a due event or the next key, in that order.
 */
#include "screen/memory_backend.h"

namespace pelkora {

void MemoryBackend::present(const ScreenModel &model) {
  shown = model;
  ++presentCount;
}

// With two keys read and three queued the position is 5, so the action runs in the wait after the
// fifth key.
void MemoryBackend::pushAction(std::function<void()> action) {
  actions.emplace_back(keysRead + keys.size(), std::move(action));
}

void MemoryBackend::pushEvent(KeyEvent event) {
  events.emplace_back(keysRead + keys.size(), event);
}

KeyEvent MemoryBackend::waitKey(std::optional<KeyDeadline> deadline) {
  while (!actions.empty() && actions.front().first <= keysRead) {
    auto action = std::move(actions.front().second);
    // Off the queue before it runs, so the action may queue more itself.
    actions.pop_front();
    action();
  }
  if (ended)
    return *ended;
  if (deadline && *deadline <= KeyClock::now())
    return {WaitEnd::DeadlinePassed, {}, 0};
  while (!events.empty() && events.front().first <= keysRead) {
    const KeyEvent event = events.front().second;
    events.pop_front();
    if (event.end == WaitEnd::TerminationRequested || event.end == WaitEnd::TerminalGone)
      ended = event;
    if (event.end != WaitEnd::DeadlinePassed || deadline)
      return event;
  }
  if (keys.empty())
    throw ScriptEnded();
  ++keysRead;
  const Key k = keys.front();
  keys.pop_front();
  return {WaitEnd::Key, k, 0};
}

void MemoryBackend::playTone(int frequency, double ticks) {
  tones.push_back({frequency, ticks});
}

void MemoryBackend::pushCharacters(std::string_view text) {
  for (char c : text)
    keys.push_back(Key::character(static_cast<std::uint8_t>(c)));
}

int MemoryBackend::beepCount() const {
  int n = 0;
  for (const Tone &t : tones)
    if (t.frequency == 600)
      ++n;
  return n;
}

} // namespace pelkora
