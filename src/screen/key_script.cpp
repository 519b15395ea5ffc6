#include "screen/key_script.h"

#include <stdexcept>
#include <string>

namespace pelkora {

namespace {

struct KeyName {
  std::string_view name;
  Key key;
};

constexpr KeyName kKeyNames[] = {
    {"Enter", Key::character(kEnter)},  {"Esc", Key::character(kEsc)},
    {"BS", Key::character(kBackspace)}, {"Up", Key::scan(scan::Up)},
    {"Down", Key::scan(scan::Down)},    {"Left", Key::scan(scan::Left)},
    {"Right", Key::scan(scan::Right)},  {"PgUp", Key::scan(scan::PgUp)},
    {"PgDn", Key::scan(scan::PgDn)},    {"Home", Key::scan(scan::Home)},
    {"End", Key::scan(scan::End)},      {"Ins", Key::scan(scan::Ins)},
    {"Del", Key::scan(scan::Del)},      {"F1", Key::scan(scan::F1)},
    {"F2", Key::scan(scan::F2)},        {"F3", Key::scan(scan::F3)},
    {"F4", Key::scan(scan::F4)},        {"F5", Key::scan(scan::F5)},
    {"F6", Key::scan(scan::F6)},        {"F7", Key::scan(scan::F7)},
    {"F8", Key::scan(scan::F8)},        {"F9", Key::scan(scan::F9)},
    {"F10", Key::scan(scan::F10)},      {"CF1", Key::scan(scan::CtrlF1)},
    {"CF2", Key::scan(scan::CtrlF2)},   {"CF3", Key::scan(scan::CtrlF3)},
    {"CF4", Key::scan(scan::CtrlF4)},
};

Key namedKey(std::string_view name) {
  if (name.substr(0, 5) == "Scan:") {
    const int code = std::stoi(std::string(name.substr(5)));
    if (code < 0 || code > 255)
      throw std::invalid_argument("scan code out of range in key script");
    return Key::scan(static_cast<std::uint8_t>(code));
  }
  for (const KeyName &k : kKeyNames)
    if (k.name == name)
      return k.key;
  throw std::invalid_argument("unknown key {" + std::string(name) + "} in key script");
}

} // namespace

std::vector<Key> parseKeyScript(std::string_view script) {
  std::vector<Key> keys;
  for (std::size_t i = 0; i < script.size(); ++i) {
    if (script[i] != '{') {
      keys.push_back(Key::character(static_cast<std::uint8_t>(script[i])));
      continue;
    }
    const std::size_t close = script.find('}', i);
    if (close == std::string_view::npos)
      throw std::invalid_argument("unclosed { in key script");
    keys.push_back(namedKey(script.substr(i + 1, close - i - 1)));
    i = close;
  }
  return keys;
}

} // namespace pelkora
