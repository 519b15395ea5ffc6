#include "screen/ncurses_backend.h"

// Placeholder until the terminal backend lands.
namespace pelkora {
struct NcursesBackend::State {};
NcursesBackend::NcursesBackend() = default;
NcursesBackend::~NcursesBackend() = default;
void NcursesBackend::present(const ScreenModel &) {}
std::optional<Key> NcursesBackend::pollKey() {
  return std::nullopt;
}
void NcursesBackend::playTone(int, double) {}
void NcursesBackend::hideCursor() {}
} // namespace pelkora
