// pelkora-keys: shows each key press as the program receives it, through the
// same terminal backend and key decoder, so a user (or a test) can see whether
// a terminal's F-keys, Ctrl+F-keys and editing keys reach Pelkora at all and
// as which key. Ctrl+C twice in a row ends it.

#include "screen/console.h"
#include "screen/key_script.h"
#include "screen/keys.h"
#include "terminal/terminal_backend.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <string>

namespace pelkora {
namespace {

// What the key is called, or what the program does with it when it has no
// name of its own.
std::string describe(Key key) {
  if (const NamedKey *named = findNamedKey(key))
    return std::string(named->display);
  if (key.extended)
    return "another key: the program ignores it";
  if (key.code < 0x20)
    return "Ctrl+" + std::string(1, static_cast<char>('@' + key.code));
  return std::string("character ") + static_cast<char>(key.code);
}

constexpr int kFirstLogRow = 4;
constexpr int kLogRows = kRows - kFirstLogRow + 1;
constexpr std::uint8_t kCtrlC = 3;

void drawHeading(Console &console) {
  console.setColours(7, 0);
  console.clearScreen();
  console.placeCursor(1, 1);
  console.printText("Pelkora keys: each key as Pelkora receives it. Ctrl+C twice ends.", false);
  const char *term = std::getenv("TERM");
  console.placeCursor(2, 1);
  console.printText(std::string("TERM=") + (term != nullptr ? term : ""), false);
}

// The log, oldest line first. A character key's own glyph is shown as it
// would appear in a field, the code as the program holds it.
void drawLog(Console &console, const std::deque<std::string> &lines) {
  auto next = lines.begin();
  for (int i = 0; i < kLogRows; ++i) {
    console.placeCursor(kFirstLogRow + i, 1);
    std::string line = next != lines.end() ? *next++ : std::string();
    line.resize(kColumns, ' ');
    console.printText(line, false);
  }
}

std::string logLine(int number, Key key) {
  char head[32];
  std::snprintf(head, sizeof head, "#%04d %s %3u  ", number, key.extended ? "scan" : "char",
                static_cast<unsigned>(key.code));
  return head + describe(key);
}

int run() {
  TerminalBackend backend;
  Console console(backend);
  console.hideCursor();
  drawHeading(console);
  std::deque<std::string> lines;
  drawLog(console, lines);
  bool lastWasCtrlC = false;
  for (int number = 1;; ++number) {
    const Key key = waitForKey(console);
    if (!key.extended && key.code == kCtrlC && lastWasCtrlC)
      break;
    lastWasCtrlC = !key.extended && key.code == kCtrlC;
    lines.push_back(logLine(number, key));
    if (static_cast<int>(lines.size()) > kLogRows)
      lines.pop_front();
    drawLog(console, lines);
  }
  console.setColours(7, 0);
  console.clearScreen();
  console.present();
  return 0;
}

} // namespace
} // namespace pelkora

int main(int argc, char **argv) {
  if (argc > 1) {
    std::printf("Usage: %s\nShows each key as Pelkora receives it; Ctrl+C twice ends.\n", argv[0]);
    return std::strcmp(argv[1], "--help") == 0 ? 0 : 2;
  }
  try {
    return pelkora::run();
  } catch (const pelkora::RunInterrupted &interruption) {
    return 128 + interruption.event.signal;
  } catch (const std::exception &e) {
    std::fprintf(stderr, "pelkora-keys: %s\n", e.what());
    return 1;
  }
}
