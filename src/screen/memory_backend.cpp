#include "screen/memory_backend.h"

namespace pelkora {

void MemoryBackend::present(const ScreenModel &model) {
  shown = model;
  ++presentCount;
}

void MemoryBackend::pushAction(std::function<void()> action) {
  actions.emplace_back(keysRead + keys.size(), std::move(action));
}

std::optional<Key> MemoryBackend::pollKey() {
  while (!actions.empty() && actions.front().first <= keysRead) {
    auto action = std::move(actions.front().second);
    actions.pop_front();
    action();
  }
  if (keys.empty())
    throw ScriptEnded();
  ++keysRead;
  Key k = keys.front();
  keys.pop_front();
  return k;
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
