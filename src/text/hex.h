#pragma once
// Hexadecimal, as the program's own files write bytes and checksums in it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pelkora {

// The letters a file's format writes its digits 10 to 15 in; reading takes
// either.
enum class HexCase { Upper, Lower };

// Appends the two digits of `byte`, the high one first.
void appendHexByte(std::string &out, unsigned char byte, HexCase letters);

// `bytes` as two digits each.
std::string hexText(std::string_view bytes, HexCase letters);

// `value` as 16 digits, zeros in front.
std::string hexNumber(std::uint64_t value, HexCase letters);

// The value of a digit of either case; -1 for any other character.
int hexDigitValue(char c);

// The bytes a text of two digits each stands for; nothing for an odd length
// or a character that is no digit.
std::optional<std::string> bytesFromHex(std::string_view hex);

} // namespace pelkora
