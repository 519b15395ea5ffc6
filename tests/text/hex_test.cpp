/*
 * Checks hex text in both directions. Bytes and 64-bit numbers are written out in either letter
 * case and compared with fixed tables, single digits are valued, and whole texts are read back
 * into bytes. The round trip ties the writer to the reader, so a change to one that the other does
 * not follow shows up there.
 */
#include "text/hex.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace pelkora {
namespace {

TEST(HexTest, BytesAsDigits) {
  struct Case {
    // A std::string, since a NUL byte has to count: std::string(1, '\0') has length 1, where a
    // plain literal would end before it.
    std::string bytes;
    const char *upper;
    const char *lower;
  } const kCases[] = {
      {"", "", ""},
      {std::string(1, '\0'), "00", "00"},
      {"\xfb", "FB", "fb"}, // the check mark
      {"/a b", "2F612062", "2f612062"},
      {"\x0f\xf0\xff", "0FF0FF", "0ff0ff"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.lower);
    EXPECT_EQ(hexText(c.bytes, HexCase::Upper), c.upper);
    EXPECT_EQ(hexText(c.bytes, HexCase::Lower), c.lower);
    // Starting from "%" shows that appendHexByte adds to the string and leaves what was there.
    std::string appended = "%";
    for (char b : c.bytes)
      appendHexByte(appended, static_cast<unsigned char>(b), HexCase::Upper);
    EXPECT_EQ(appended, std::string("%") + c.upper);
  }
}

// Short values are padded with zeros on the left: 0xa comes out as fifteen zeros and one letter.
TEST(HexTest, NumbersInSixteenDigits) {
  struct Case {
    std::uint64_t value;
    const char *lower;
    const char *upper;
  } const kCases[] = {
      {0, "0000000000000000", "0000000000000000"},
      {0xa, "000000000000000a", "000000000000000A"},
      {0xcbf29ce484222325, "cbf29ce484222325", "CBF29CE484222325"},
      {UINT64_MAX, "ffffffffffffffff", "FFFFFFFFFFFFFFFF"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.lower);
    EXPECT_EQ(hexNumber(c.value, HexCase::Lower), c.lower);
    EXPECT_EQ(hexNumber(c.value, HexCase::Upper), c.upper);
  }
}

// The characters on either side of each run of digits in ASCII are no digits.
TEST(HexTest, DigitValues) {
  // '\xb0' is '0' (0x30) with the top bit set, and negative where char is signed; it must still
  // give -1.
  struct Case {
    char c;
    int value;
  } const kCases[] = {
      {'0', 0},  {'9', 9},  {'A', 10}, {'F', 15}, {'a', 10}, {'f', 15},  {'/', -1}, {':', -1},
      {'@', -1}, {'G', -1}, {'`', -1}, {'g', -1}, {' ', -1}, {'\0', -1}, {'x', -1}, {'\xb0', -1},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(1, c.c));
    EXPECT_EQ(hexDigitValue(c.c), c.value);
  }
}

// What either case wrote reads back, every byte value included.
TEST(HexTest, EveryByteRoundTripsInEitherCase) {
  std::string bytes;
  // The counter is an int because an 8-bit one could never reach 256 and the loop would not end.
  for (int b = 0; b < 256; ++b)
    bytes.push_back(static_cast<char>(b));
  for (HexCase letters : {HexCase::Upper, HexCase::Lower})
    EXPECT_EQ(bytesFromHex(hexText(bytes, letters)), bytes);
  // The two cases may mix within one byte: F is 15 and b is 11, so 15 * 16 + 11 = 251, which is
  // 0xfb.
  EXPECT_EQ(bytesFromHex("Fb"), "\xfb");
}

TEST(HexTest, TextsThatAreNotHexReadAsNothing) {
  const char *const kBad[] = {"a", "abc", "0g", "g0", " 0", "0 ", "0x", "-1", "+1", "1\n"};
  for (const char *text : kBad) {
    SCOPED_TRACE(text);
    EXPECT_EQ(bytesFromHex(text), std::nullopt);
  }
  // Empty text is a valid reading of no bytes, unlike the refused texts above, which give no value
  // at all.
  EXPECT_EQ(bytesFromHex(""), "");
}

} // namespace
} // namespace pelkora
