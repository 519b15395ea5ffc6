#pragma once
// Lines of a session file signed as the program signs its records: what a
// forger who knows the format can write, and what an earlier version wrote.

#include "storage/checksum.h"
#include "text/hex.h"

#include <string>
#include <vector>

namespace pelkora::testing {

// `lines`, each ended with a line end, closed by the checksum of them all.
inline std::string signedLines(const std::vector<std::string> &lines) {
  std::string out;
  for (const std::string &line : lines)
    out += line + "\n";
  return out + "end " + hexNumber(checksum(out), HexCase::Lower) + "\n";
}

} // namespace pelkora::testing
