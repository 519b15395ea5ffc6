// Matching a long statement with a full register: 500 lines against 200
// checks, 20 ATM withdrawals and 20 deposits. Every check is on the
// statement by number (a tenth of them a cent off), every withdrawal and
// deposit by amount, and the rest are lines the register lacks or charges,
// the slowest kind, since each is compared with every entry of its side.
//
// Reading a CSV statement of 100, 1,000 and 5,000 lines (the most a file
// may have), as a bank writes one: dates, descriptions, check numbers,
// amounts with thousands separators, types and running balances; and the
// refusal of files past that limit, of one line more and of the largest
// file the program reads at all. The same for OFX, the same transactions
// written as a bank's OFX 1 file, read through pelkora-ofx.

#include "register/amount.h"
#include "statement/load.h"
#include "statement/matcher.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <sys/resource.h>

namespace pelkora::bench {
namespace {

RegisterData fullRegister() {
  RegisterData reg = startRegister();
  for (int i = 0; i < kMaxChecks; ++i) {
    const std::string number = std::to_string(1001 + i);
    reg.checks[static_cast<std::size_t>(i)].number.store(number);
    reg.checks[static_cast<std::size_t>(i)].amount.store(formatCents(1000 + 37 * i));
  }
  reg.checkCount = kMaxChecks;
  for (int i = 0; i < kMaxEntries; ++i) {
    reg.atmEntries[static_cast<std::size_t>(i)].amount.store(formatCents(2000 * (i + 1)));
    reg.deposits[static_cast<std::size_t>(i)].amount.store(formatCents(50000 + 100 * i));
  }
  reg.atmCount = kMaxEntries;
  reg.depositCount = kMaxEntries;
  return reg;
}

Statement longStatement() {
  Statement st;
  for (int i = 0; i < kMaxChecks; ++i)
    st.lines.push_back({"2026-11-02", "CHECK", -(1000 + 37 * i + (i % 10 == 0 ? 1 : 0)),
                        std::to_string(1001 + i), LineType::Check});
  for (int i = 0; i < kMaxEntries; ++i) {
    st.lines.push_back({"2026-11-03", "ATM", -2000 * (i + 1), "", LineType::Atm});
    st.lines.push_back({"2026-11-04", "PAY", 50000 + 100 * i, "", LineType::Deposit});
  }
  for (int i = 0; st.lines.size() < 490; ++i)
    st.lines.push_back(
        {"2026-11-05", "CARD", i % 3 == 0 ? 777 + i : -(333 + i), "", LineType::Other});
  while (st.lines.size() < 500)
    st.lines.push_back({"2026-11-30", "FEE", -250, "", LineType::Fee});
  return st;
}

void BM_MatchStatement500(benchmark::State &state) {
  const RegisterData reg = fullRegister();
  const Statement st = longStatement();
  int ticked = 0;
  for (auto _ : state) {
    const Reconciliation r = matchStatement(st, reg);
    ticked = r.ticked[0] + r.ticked[1] + r.ticked[2];
    benchmark::DoNotOptimize(ticked);
  }
  if (ticked != 180 + 2 * kMaxEntries)
    state.SkipWithError(("the statement matched " + std::to_string(ticked) + " entries").c_str());
  state.counters["lines"] = static_cast<double>(st.lines.size());
  state.counters["ticked"] = ticked;
}
BENCHMARK(BM_MatchStatement500)->Unit(benchmark::kMicrosecond);

// The same ten lines as a bank gives them in OFX 1 (SGML, read by the child
// pelkora-ofx through libofx) and in CSV (read in the process), so that the
// two figures differ by what reading OFX costs over CSV.
constexpr int kReadLines = 10;

std::string tenLineOfx() {
  std::string text = "OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\nSECURITY:NONE\n"
                     "ENCODING:USASCII\nCHARSET:1252\nCOMPRESSION:NONE\nOLDFILEUID:NONE\n"
                     "NEWFILEUID:NONE\n\n<OFX>\n<SIGNONMSGSRSV1><SONRS><STATUS><CODE>0"
                     "<SEVERITY>INFO</STATUS><DTSERVER>20261201<LANGUAGE>ENG</SONRS>"
                     "</SIGNONMSGSRSV1>\n<BANKMSGSRSV1><STMTTRNRS><TRNUID>1<STATUS><CODE>0"
                     "<SEVERITY>INFO</STATUS><STMTRS><CURDEF>USD<BANKACCTFROM><BANKID>021000000"
                     "<ACCTID>4455667788<ACCTTYPE>CHECKING</BANKACCTFROM>\n<BANKTRANLIST>"
                     "<DTSTART>20261101<DTEND>20261130\n";
  for (int i = 0; i < kReadLines; ++i)
    text += "<STMTTRN><TRNTYPE>CHECK<DTPOSTED>202611" + std::to_string(10 + i) + "<TRNAMT>-" +
            std::to_string(10 + i) + ".00<FITID>N" + std::to_string(i) + "<CHECKNUM>" +
            std::to_string(101 + i) + "<NAME>CHECK " + std::to_string(101 + i) + "</STMTTRN>\n";
  text += "</BANKTRANLIST><LEDGERBAL><BALAMT>1000.00<DTASOF>20261130</LEDGERBAL></STMTRS>"
          "</STMTTRNRS></BANKMSGSRSV1>\n</OFX>\n";
  return text;
}

std::string tenLineCsv() {
  std::string text = "Posting Date,Description,Amount,Check Number,Balance\n";
  for (int i = 0; i < kReadLines; ++i)
    text += "11/" + std::to_string(10 + i) + "/2026,CHECK " + std::to_string(101 + i) + ",-" +
            std::to_string(10 + i) + ".00," + std::to_string(101 + i) + "," +
            std::to_string(1000 + i) + ".00\n";
  return text;
}

void BM_ReadStatement(benchmark::State &state, const std::string &bytes) {
  std::size_t lines = 0;
  for (auto _ : state) {
    Statement st;
    if (auto error = readStatement(bytes, {}, st)) {
      state.SkipWithError(error->c_str());
      return;
    }
    lines = st.lines.size();
    benchmark::DoNotOptimize(lines);
  }
  if (lines != kReadLines)
    state.SkipWithError(("read " + std::to_string(lines) + " lines").c_str());
}
BENCHMARK_CAPTURE(BM_ReadStatement, ofx10, tenLineOfx())
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_ReadStatement, csv10, tenLineCsv())
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// A CSV file of `lines` rows after its header, the running balance
// following every amount.
std::string csvStatement(std::size_t lines) {
  std::string file = "Posting Date,Description,Check Number,Amount,Type,Balance\r\n";
  std::int64_t balance = 500'000;
  for (std::size_t i = 0; i < lines; ++i) {
    const bool check = i % 4 == 0;
    const std::int64_t cents = i % 9 == 0 ? 123'456 + static_cast<std::int64_t>(i)
                                          : -(1'000 + static_cast<std::int64_t>(i % 700) * 37);
    balance += cents;
    char row[160];
    std::snprintf(row, sizeof row, "%02zu/%02zu/2026,\"%s %zu, MAIN ST\",%s,\"%s\",%s,\"%s\"\r\n",
                  1 + i * 12 / (lines + 1), 1 + i % 28, check ? "CHECK" : "CARD PURCHASE", i,
                  check ? std::to_string(1000 + i).c_str() : "", plainAmount(cents).c_str(),
                  cents > 0 ? "CREDIT"
                  : check   ? "CHECK"
                            : "DEBIT",
                  plainAmount(balance).c_str());
    file += row;
  }
  return file;
}

void BM_ReadCsvStatement(benchmark::State &state) {
  const auto lines = static_cast<std::size_t>(state.range(0));
  const std::string file = csvStatement(lines);
  std::size_t read = 0;
  for (auto _ : state) {
    Statement st;
    if (auto error = readStatement(file, {}, st)) {
      state.SkipWithError(error->c_str());
      return;
    }
    read = st.lines.size();
    benchmark::DoNotOptimize(st);
  }
  if (read != lines)
    state.SkipWithError(("read " + std::to_string(read) + " lines").c_str());
  state.counters["bytes"] = static_cast<double>(file.size());
}
BENCHMARK(BM_ReadCsvStatement)->Arg(100)->Arg(1000)->Arg(4999)->Unit(benchmark::kMillisecond);

// Past the limit: one line more than a file may have, and a file of 4 MB,
// the largest the program reads, all of it rows.
void BM_RefuseCsvPastTheLimit(benchmark::State &state) {
  std::string file = csvStatement(static_cast<std::size_t>(state.range(0)));
  if (state.range(0) > 5000)
    file.resize(std::min(file.size(), kMaxStatementBytes));
  std::string refusal;
  for (auto _ : state) {
    Statement st;
    refusal = readStatement(file, {}, st).value_or("");
    benchmark::DoNotOptimize(refusal);
  }
  if (refusal != "it has more than 5000 lines")
    state.SkipWithError(("the file was not refused for its lines: " + refusal).c_str());
  state.counters["bytes"] = static_cast<double>(file.size());
}
BENCHMARK(BM_RefuseCsvPastTheLimit)->Arg(5000)->Arg(60000)->Unit(benchmark::kMillisecond);

// An amount as OFX writes it: no thousands separators.
std::string ofxAmount(std::int64_t cents) {
  const std::int64_t magnitude = cents < 0 ? -cents : cents;
  char text[32];
  std::snprintf(text, sizeof text, "%s%lld.%02lld", cents < 0 ? "-" : "",
                static_cast<long long>(magnitude / 100), static_cast<long long>(magnitude % 100));
  return text;
}

// An OFX 1 (SGML) statement of `lines` transactions, the rows of
// csvStatement: a check's number where the CSV file has one, the bank's id
// of each, and the ledger balance at the end; no more transactions than fit
// in `mostBytes`.
std::string ofxStatement(std::size_t lines, std::size_t mostBytes = kMaxStatementBytes) {
  std::string file = "OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\nSECURITY:NONE\n"
                     "ENCODING:USASCII\nCHARSET:1252\nCOMPRESSION:NONE\nOLDFILEUID:NONE\n"
                     "NEWFILEUID:NONE\n\n<OFX>\n<SIGNONMSGSRSV1><SONRS><STATUS><CODE>0"
                     "<SEVERITY>INFO</STATUS><DTSERVER>20261231<LANGUAGE>ENG</SONRS>"
                     "</SIGNONMSGSRSV1>\n<BANKMSGSRSV1><STMTTRNRS><TRNUID>1<STATUS><CODE>0"
                     "<SEVERITY>INFO</STATUS><STMTRS><CURDEF>USD<BANKACCTFROM><BANKID>021000000"
                     "<ACCTID>4455667788<ACCTTYPE>CHECKING</BANKACCTFROM>\n<BANKTRANLIST>"
                     "<DTSTART>20260101<DTEND>20261231\n";
  std::int64_t balance = 500'000;
  constexpr std::size_t kEnd = 200; // the ledger balance and the closing tags
  for (std::size_t i = 0; i < lines; ++i) {
    const bool check = i % 4 == 0;
    const std::int64_t cents = i % 9 == 0 ? 123'456 + static_cast<std::int64_t>(i)
                                          : -(1'000 + static_cast<std::int64_t>(i % 700) * 37);
    char row[256];
    std::snprintf(row, sizeof row,
                  "<STMTTRN><TRNTYPE>%s<DTPOSTED>2026%02zu%02zu<TRNAMT>%s<FITID>T%zu%s%s"
                  "<NAME>%s %zu, MAIN ST</STMTTRN>\n",
                  cents > 0 ? "CREDIT"
                  : check   ? "CHECK"
                            : "DEBIT",
                  1 + i * 12 / (lines + 1), 1 + i % 28, ofxAmount(cents).c_str(), i,
                  check ? "<CHECKNUM>" : "", check ? std::to_string(1000 + i).c_str() : "",
                  check ? "CHECK" : "CARD PURCHASE", i);
    if (file.size() + std::string_view(row).size() + kEnd > mostBytes)
      break;
    balance += cents;
    file += row;
  }
  return file + "</BANKTRANLIST><LEDGERBAL><BALAMT>" + ofxAmount(balance) +
         "<DTASOF>20261231</LEDGERBAL></STMTRS></STMTTRNRS></BANKMSGSRSV1>\n</OFX>\n";
}

// The CPU the reader processes took, in milliseconds, since the last call:
// what the benchmark's own CPU time, the program's, leaves out.
double readersCpuMs() {
  rusage used{};
  ::getrusage(RUSAGE_CHILDREN, &used);
  return (static_cast<double>(used.ru_utime.tv_sec + used.ru_stime.tv_sec) * 1e3 +
          static_cast<double>(used.ru_utime.tv_usec + used.ru_stime.tv_usec) / 1e3);
}

// The whole read as --statement does it: the scan of the bytes, the copy,
// the private directory, pelkora-ofx started and libofx's read, the answer.
void BM_ReadOfxStatement(benchmark::State &state) {
  const auto lines = static_cast<std::size_t>(state.range(0));
  const std::string file = ofxStatement(lines);
  std::size_t read = 0;
  const double before = readersCpuMs();
  for (auto _ : state) {
    Statement st;
    if (auto error = readStatement(file, {}, st)) {
      state.SkipWithError(error->c_str());
      return;
    }
    read = st.lines.size();
    benchmark::DoNotOptimize(st);
  }
  if (read != lines)
    state.SkipWithError(("read " + std::to_string(read) + " lines").c_str());
  state.counters["bytes"] = static_cast<double>(file.size());
  state.counters["reader_cpu_ms"] =
      (readersCpuMs() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ReadOfxStatement)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Past the limit: one transaction more than a statement may have, and a
// file of 4 MB of them, refused from the scan's count before any reader is
// started.
void BM_RefuseOfxPastTheLimit(benchmark::State &state) {
  const std::string file = ofxStatement(static_cast<std::size_t>(state.range(0)));
  std::string refusal;
  for (auto _ : state) {
    Statement st;
    refusal = readStatement(file, {}, st).value_or("");
    benchmark::DoNotOptimize(refusal);
  }
  if (!refusal.starts_with("it holds ") ||
      refusal.find(" transactions, more than the 5000 ") == std::string::npos)
    state.SkipWithError(("the file was not refused for its lines: " + refusal).c_str());
  state.counters["bytes"] = static_cast<double>(file.size());
}
BENCHMARK(BM_RefuseOfxPastTheLimit)
    ->Arg(5001)
    ->Arg(60000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
} // namespace pelkora::bench
