#pragma once

// What the OFX reader pelkora-ofx (ofx/) hands back to the program
// (ofx_answer_read.h), one line each, fields parted by tabs, texts already
// cleaned to one line of UTF-8 without control characters:
//   pelkora-ofx 3                     the form of what follows
//   A <account> <kind>                an account's statement begins
//   T <account> <type> <cents> <date> <check> <id> <description>
//   X <account> <what> <description>  a transaction libofx gave no usable
//                                     amount or date: <what> is amount or date
//   B <account> <cents>               its ledger balance
//   E                                 the end: everything was sent
// <account> is the account's number (ACCTID) as libofx read it, <kind> one
// of kOfxAccountKinds, <id> the bank's own id of the transaction (FITID),
// empty where it gives none. T and X lines come in the file's order, one for each
// transaction, so the program can tell which of the file's transactions one
// is. Both ends take the form from here, so they cannot drift apart.

#include <string_view>

namespace pelkora {

// The descriptor the reader writes its answer to.
inline constexpr int kOfxAnswerFd = 3;
// The first line of every answer, and the last.
inline constexpr std::string_view kOfxAnswerHeader = "pelkora-ofx 3\n";
inline constexpr std::string_view kOfxAnswerEnd = "E\n";

// The kinds of account, as the A line names them: a bank account (checking,
// savings and the like), a credit card's, a brokerage's.
enum class OfxAccountKind { Bank, Card, Investment };
inline constexpr std::string_view kOfxAccountKinds[] = {"bank", "card", "investment"};

// What an X line says libofx could not give.
inline constexpr std::string_view kOfxNoAmount = "amount";
inline constexpr std::string_view kOfxNoDate = "date";

} // namespace pelkora
