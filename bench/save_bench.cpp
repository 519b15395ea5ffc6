// The save at quit on the real file system: its time, and the flushes and
// system calls it makes, for a month with ticks and for a quit after only
// looking. The directory is laid out again before each save as a second
// month finds it: last month's files, the set kept before them and a
// history. After each save, in the same round, one file of the size of the
// checks file is saved as nano saves it (opened to be cut, written,
// fsync'd), so that the two meet the disk at the same moment: the figure
// that counts is the ratio, median and spread.

#include "month.h"

#include "register/month.h"
#include "storage/data_files.h"
#include "storage/generations.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace pelkora::bench {
namespace {

// The real calls, counted.
class CountingOps : public FileOps {
public:
  long fsyncs = 0;
  long calls = 0;
  int openAt(int dirFd, const char *path, int flags, mode_t mode) override {
    return ++calls, FileOps::openAt(dirFd, path, flags, mode);
  }
  int close(int fd) override { return ++calls, FileOps::close(fd); }
  ssize_t read(int fd, void *buffer, std::size_t size) override {
    return ++calls, FileOps::read(fd, buffer, size);
  }
  ssize_t write(int fd, const void *buffer, std::size_t size) override {
    return ++calls, FileOps::write(fd, buffer, size);
  }
  int fsync(int fd) override { return ++calls, ++fsyncs, FileOps::fsync(fd); }
  int dataSync(int fd) override { return ++calls, ++fsyncs, FileOps::dataSync(fd); }
  int syncFileSystem(int fd) override { return ++calls, ++fsyncs, FileOps::syncFileSystem(fd); }
  int fstat(int fd, struct stat *info) override { return ++calls, FileOps::fstat(fd, info); }
  int fstatAt(int dirFd, const char *path, struct stat *info, int flags) override {
    return ++calls, FileOps::fstatAt(dirFd, path, info, flags);
  }
  ssize_t readLinkAt(int dirFd, const char *path, char *buffer, std::size_t size) override {
    return ++calls, FileOps::readLinkAt(dirFd, path, buffer, size);
  }
  int renameAt(int fromDir, const char *from, int toDir, const char *to) override {
    return ++calls, FileOps::renameAt(fromDir, from, toDir, to);
  }
  int renameNoReplace(int fromDir, const char *from, int toDir, const char *to) override {
    return ++calls, FileOps::renameNoReplace(fromDir, from, toDir, to);
  }
  int linkAt(int fromDir, const char *from, int toDir, const char *to) override {
    return ++calls, FileOps::linkAt(fromDir, from, toDir, to);
  }
  int unlinkAt(int dirFd, const char *path, int flags) override {
    return ++calls, FileOps::unlinkAt(dirFd, path, flags);
  }
  int fchmod(int fd, mode_t mode) override { return ++calls, FileOps::fchmod(fd, mode); }
  int fchown(int fd, uid_t owner, gid_t group) override {
    return ++calls, FileOps::fchown(fd, owner, group);
  }
  int mkdirAt(int dirFd, const char *path, mode_t mode) override {
    return ++calls, FileOps::mkdirAt(dirFd, path, mode);
  }
  int ftruncate(int fd, off_t length) override { return ++calls, FileOps::ftruncate(fd, length); }
  int fchmodAt(int dirFd, const char *path, mode_t mode) override {
    return ++calls, FileOps::fchmodAt(dirFd, path, mode);
  }
  int inodeFlags(int fd, int *flags) override { return ++calls, FileOps::inodeFlags(fd, flags); }
  int readDirectory(int dirFd, std::vector<std::string> &names) override {
    return ++calls, FileOps::readDirectory(dirFd, names);
  }
};

void flushToDisk(const std::filesystem::path &dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 || ::syncfs(fd) != 0)
    throw std::runtime_error("the laid out month could not be flushed");
  ::close(fd);
}

void writeFile(const std::filesystem::path &dir, const std::string &name,
               const std::string &bytes) {
  std::ofstream(dir / name, std::ios::binary | std::ios::trunc) << bytes;
}

// The current set as the last save wrote it from `onDisk`, the set before
// it kept, a history; all of it on disk, as a month later it is, so that a
// flush of the save waits for nothing laid out here.
void layOut(const std::filesystem::path &dir, const RegisterData &onDisk) {
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / kPreviousFolder);
  writeFile(dir, kHistoryFile, "Reconciled 2026-11-30 18:00\r\n\r\n");
  for (const FileBytes &file : registerFiles(onDisk))
    writeFile(dir, file.name, file.bytes);
  writeLastMonth((dir / kPreviousFolder).string());
  flushToDisk(dir);
}

// One file written as nano writes it: cut and written in place, fsync'd.
void saveAsNanoDoes(const std::filesystem::path &file, const std::string &bytes) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
      ::fsync(fd) != 0)
    throw std::runtime_error("the file could not be written as nano writes it");
  ::close(fd);
}

// The value below which `part` of `values` lie.
double quantile(std::vector<double> values, double part) {
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(part * static_cast<double>(values.size() - 1))];
}

void BM_SaveAtQuit(benchmark::State &state) {
  using Clock = std::chrono::steady_clock;
  const bool ticks = state.range(0) != 0;
  support::TempDir scratch("bench-save");
  const std::filesystem::path dir = scratch.path() / "account";
  RegisterData reg = startRegister();
  for (const DataFile &f : lastMonthFiles()) {
    const std::string_view name = f.name;
    if (name == kChecksFile)
      readChecksFile(f.bytes, reg);
    else if (name == kAtmFile)
      readAtmFile(f.bytes, reg);
    else if (name == kDepositFile)
      readDepositFile(f.bytes, reg);
    else
      readConfigFile(f.bytes, reg);
  }
  computeSummary(reg);
  const RegisterData onDisk = reg;
  if (ticks) {
    reg.checks[0].mark.store(std::string(1, kCheckMark));
    reg.atmEntries[0].mark.store(std::string(1, kCheckMark));
    computeSummary(reg);
  }
  std::tm when{};
  when.tm_year = 126;
  when.tm_mon = 11;
  when.tm_mday = 31;
  const std::string letter = checksFileText(onDisk);
  CountingOps ops;
  std::vector<double> saveMs, nanoMs, ratio;
  const auto ms = [](Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
  };
  try {
    for (auto _ : state) {
      // nano's file first: the flush that ends the laying out takes it too.
      writeFile(scratch.path(), "letter.txt", letter);
      layOut(dir, onDisk);
      const Clock::time_point start = Clock::now();
      if (saveAtQuit(reg, dir, when, ops)) {
        state.SkipWithError("the save failed");
        return;
      }
      const Clock::time_point saved = Clock::now();
      saveAsNanoDoes(scratch.path() / "letter.txt", letter);
      const Clock::time_point written = Clock::now();
      state.SetIterationTime(std::chrono::duration<double>(saved - start).count());
      saveMs.push_back(ms(saved - start));
      nanoMs.push_back(ms(written - saved));
      ratio.push_back(saveMs.back() / nanoMs.back());
    }
  } catch (const std::exception &e) {
    state.SkipWithError(e.what());
    return;
  }
  const auto saves = static_cast<double>(state.iterations());
  state.counters["fsyncs"] = static_cast<double>(ops.fsyncs) / saves;
  state.counters["calls"] = static_cast<double>(ops.calls) / saves;
  state.counters["save_ms"] = quantile(saveMs, 0.5);
  state.counters["as_nano_ms"] = quantile(nanoMs, 0.5);
  state.counters["times_nano"] = quantile(ratio, 0.5);
  state.counters["times_nano_p10"] = quantile(ratio, 0.1);
  state.counters["times_nano_p90"] = quantile(ratio, 0.9);
}
BENCHMARK(BM_SaveAtQuit)
    ->ArgName("ticks")
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace pelkora::bench
