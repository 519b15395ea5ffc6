#pragma once

// What the OFX reader pelkora-ofx (ofx/) hands back to the program
// (ofx_reader.cpp), one line each, fields parted by tabs, texts already
// cleaned to one line of UTF-8 without control characters:
//   pelkora-ofx 1                     the form of what follows
//   A <account>                       an account's statement begins
//   T <type> <cents> <date> <check> <description>
//   B <cents>                         a ledger balance
//   E                                 the end: everything was sent
// Both ends take the form from here, so they cannot drift apart.

#include <string_view>

namespace pelkora {

// The descriptor the reader writes its answer to.
inline constexpr int kOfxAnswerFd = 3;
// The first line of every answer, and the last.
inline constexpr std::string_view kOfxAnswerHeader = "pelkora-ofx 1\n";
inline constexpr std::string_view kOfxAnswerEnd = "E\n";

} // namespace pelkora
