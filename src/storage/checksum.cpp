/*
 * Folds bytes one by one into a 64-bit hash, which also seals a body's closing line.
 */
#include "storage/checksum.h"

#include "text/hex.h"

namespace pelkora {

std::uint64_t checksum(std::string_view bytes) {
  std::uint64_t hash = 14695981039346656037ull;
  // Without the unsigned cast, bytes from 0x80 up could sign-extend and alter the high bits.
  for (const char c : bytes)
    hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return hash;
}

std::string checksumEndLine(std::string_view body) {
  return "end " + hexNumber(checksum(body), HexCase::Lower) + "\n";
}

} // namespace pelkora
