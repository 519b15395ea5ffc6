#pragma once
// What a file of the program's own (the journal of a save, the session
// file) checks itself with on its last line: a file torn by a crash or
// changed by hand does not read back whole.

#include <cstdint>
#include <string>
#include <string_view>

namespace pelkora {

// FNV-1a over `bytes`.
std::uint64_t checksum(std::string_view bytes);

// The line such a file ends with: "end ", the checksum of all before it
// (`body`) as 16 lower-case hex digits, and a line end.
std::string checksumEndLine(std::string_view body);

} // namespace pelkora
