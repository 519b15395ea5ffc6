#pragma once
// A recorded month of typing: what a user keys in between two statements
// (the checks written, ATM withdrawals and deposits, ticking the statement,
// its charges, the summary and some paging), replayed by the benchmarks
// headless and in a real terminal.

#include "core/context.h"
#include "screen/keys.h"

#include <string>
#include <string_view>
#include <vector>

namespace pelkora::bench {

// The keys of the month, in the order typed.
std::vector<Key> monthOfTyping();

// Last month's data files: three checks and one ATM withdrawal still
// outstanding, the proposed next number and last month's statement balance.
struct DataFile {
  const char *name;
  std::string bytes;
};
std::vector<DataFile> lastMonthFiles();

// Writes last month's files into a directory.
void writeLastMonth(const std::string &directory);

// The register as start-up leaves it with last month's files loaded and the
// main screen drawn, without reading any file or showing the title.
void startLastMonth(Context &ctx);

// What the register holds after the month when every key did what the user
// meant; empty when it does, else what differs.
std::string monthResultProblem(const RegisterData &reg);

// The name tmux's send-keys gives a key ("F1", "C-F1", "BSpace", "7").
std::string tmuxKeyName(Key key);

} // namespace pelkora::bench
