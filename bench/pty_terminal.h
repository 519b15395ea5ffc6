#pragma once
// The real terminal backend on a pseudo-terminal this process reads itself.
// A child process runs start-up and the main key loop exactly as the program
// does, in a directory of its own, with TERM and locale chosen here; after
// each key it reports, in-band behind the key's output, how many cells of
// the model changed, the bytes of a plain repaint of them, and the CPU time
// the key took. The parent is the terminal: it sends the bytes of keys and
// counts the bytes that come back.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace pelkora::bench {

struct KeyCost {
  std::size_t bytes = 0;        // written to the terminal for this key
  int cellsChanged = 0;         // cells of the model that differ after it
  std::size_t repaintBytes = 0; // a plain repaint of those cells
  std::int64_t cpuNs = 0;       // the process's CPU time for the key
};

class PtyTerminal {
public:
  // Starts the program in `directory`; throws std::runtime_error.
  PtyTerminal(const std::string &directory, const std::string &term);
  ~PtyTerminal();
  PtyTerminal(const PtyTerminal &) = delete;
  PtyTerminal &operator=(const PtyTerminal &) = delete;

  // Sends one key's bytes and waits until the program has handled it.
  KeyCost press(std::string_view bytes);

private:
  pid_t child_ = -1;
  int master_ = -1;
  std::string pending_; // output read but not yet given to a key
};

} // namespace pelkora::bench
