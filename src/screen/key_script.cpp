/*
 * Translates between key values and their names through one constant table. parseKeyScript walks a
 * script byte by byte and hands the text between braces to scriptKey, which builds an extended key
 * from a number or looks the name up; findNamedKey searches the same table by key value. Nothing
 * here keeps state between calls.
 */
#include "screen/key_script.h"

#include <stdexcept>
#include <string>

namespace pelkora {

namespace {

// Every key of the main loop that has a name, and Tab.
constexpr NamedKey kNamedKeys[] = {
    {Key::scan(scan::F1), "F1", "F1", "F1"},
    {Key::scan(scan::F2), "F2", "F2", "F2"},
    {Key::scan(scan::F3), "F3", "F3", "F3"},
    {Key::scan(scan::F4), "F4", "F4", "F4"},
    {Key::scan(scan::F5), "F5", "F5", "F5"},
    {Key::scan(scan::F6), "F6", "F6", "F6"},
    {Key::scan(scan::F7), "F7", "F7", "F7"},
    {Key::scan(scan::F8), "F8", "F8", "F8"},
    {Key::scan(scan::F9), "F9", "F9", "F9"},
    {Key::scan(scan::F10), "F10", "F10", "F10"},
    {Key::scan(scan::CtrlF1), "CF1", "Ctrl+F1", "C-F1"},
    {Key::scan(scan::CtrlF2), "CF2", "Ctrl+F2", "C-F2"},
    {Key::scan(scan::CtrlF3), "CF3", "Ctrl+F3", "C-F3"},
    {Key::scan(scan::CtrlF4), "CF4", "Ctrl+F4", "C-F4"},
    {Key::scan(scan::Up), "Up", "Up", "Up"},
    {Key::scan(scan::Down), "Down", "Down", "Down"},
    {Key::scan(scan::Left), "Left", "Left", "Left"},
    {Key::scan(scan::Right), "Right", "Right", "Right"},
    {Key::scan(scan::PgUp), "PgUp", "PgUp", "PPage"},
    {Key::scan(scan::PgDn), "PgDn", "PgDn", "NPage"},
    {Key::scan(scan::Home), "Home", "Home", "Home"},
    {Key::scan(scan::End), "End", "End", "End"},
    {Key::scan(scan::Ins), "Ins", "Ins", "IC"},
    {Key::scan(scan::Del), "Del", "Del", "DC"},
    {Key::character(kEsc), "Esc", "Esc", "Escape"},
    {Key::character(kEnter), "Enter", "Enter", "Enter"},
    {Key::character(kBackspace), "BS", "Backspace", "BSpace"},
    {Key::character('\t'), "Tab", "Tab", "Tab"},
};

Key scriptKey(std::string_view name) {
  if (name.substr(0, 5) == "Scan:") {
    const int code = std::stoi(std::string(name.substr(5)));
    // Checked before the cast, which would wrap 256 round to code 0.
    if (code < 0 || code > 255)
      throw std::invalid_argument("scan code out of range in key script");
    return Key::scan(static_cast<std::uint8_t>(code));
  }
  // The match is exact and case counts: {up} is an unknown key.
  for (const NamedKey &k : kNamedKeys)
    if (k.script == name)
      return k.key;
  throw std::invalid_argument("unknown key {" + std::string(name) + "} in key script");
}

} // namespace

// Compares the extended flag as well as the code: the character ; has code 59 like F1, yet finds
// no entry. The pointer leads into a constant table, so it stays valid for the whole run.
const NamedKey *findNamedKey(Key key) {
  for (const NamedKey &k : kNamedKeys)
    if (k.key == key)
      return &k;
  return nullptr;
}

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
    keys.push_back(scriptKey(script.substr(i + 1, close - i - 1)));
    // Leaves i on the closing brace for the loop's own step to pass: in {Up}a, close is 3 and the
    // a at 4 is read next.
    i = close;
  }
  return keys;
}

} // namespace pelkora
