/*
 * Turns bytes and 64-bit numbers into hexadecimal text and such text back into bytes; the writers
 * share one digit lookup, and the reader takes either case.
 */
#include "text/hex.h"

namespace pelkora {

namespace {

char hexDigit(unsigned value, HexCase letters) {
  constexpr char kUpper[] = "0123456789ABCDEF";
  constexpr char kLower[] = "0123456789abcdef";
  // The mask drops all but the low four bits, so appendHexByte can pass a whole byte for its
  // second digit: 0xA7 gives '7'.
  return (letters == HexCase::Upper ? kUpper : kLower)[value & 15];
}

} // namespace

void appendHexByte(std::string &out, unsigned char byte, HexCase letters) {
  out.push_back(hexDigit(byte >> 4, letters));
  out.push_back(hexDigit(byte, letters));
}

std::string hexText(std::string_view bytes, HexCase letters) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char byte : bytes)
    appendHexByte(out, static_cast<unsigned char>(byte), letters);
  return out;
}

std::string hexNumber(std::uint64_t value, HexCase letters) {
  std::string out(16, '0');
  // Runs from the last digit to the first, taking the lowest four bits each time.
  for (auto digit = out.rbegin(); digit != out.rend(); ++digit, value >>= 4)
    *digit = hexDigit(static_cast<unsigned>(value & 15), letters);
  return out;
}

int hexDigitValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  return -1;
}

std::optional<std::string> bytesFromHex(std::string_view hex) {
  if (hex.size() % 2 != 0)
    return std::nullopt;
  std::string out;
  out.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = hexDigitValue(hex[i]);
    const int low = hexDigitValue(hex[i + 1]);
    // Tested before the digits are combined, since a -1 would otherwise blend into a plausible
    // byte.
    if (high < 0 || low < 0)
      return std::nullopt;
    out.push_back(static_cast<char>(high * 16 + low));
  }
  return out;
}

} // namespace pelkora
