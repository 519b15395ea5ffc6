// The save at quit on the real file system: its time, and the fsync calls
// and system calls it makes, for a month with ticks and for a quit after
// only looking. The directory is laid out again before each save as a
// second month finds it: last month's files, the set kept before them and
// a history.

#include "month.h"

#include "register/month.h"
#include "storage/data_files.h"
#include "storage/generations.h"
#include "support/temp_dir.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>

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
  int ftruncate(int fd, off_t length) override {
    return ++calls, FileOps::ftruncate(fd, length);
  }
};

void writeFile(const std::filesystem::path &dir, const std::string &name,
               const std::string &bytes) {
  std::ofstream(dir / name, std::ios::binary | std::ios::trunc) << bytes;
}

// The current set as the last save wrote it from `onDisk`, the set before
// it kept, a history.
void layOut(const std::filesystem::path &dir, const RegisterData &onDisk) {
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / kPreviousFolder);
  writeFile(dir, kHistoryFile, "Reconciled 2026-11-30 18:00\r\n\r\n");
  for (const FileBytes &file : registerFiles(onDisk))
    writeFile(dir, file.name, file.bytes);
  writeLastMonth((dir / kPreviousFolder).string());
}

void BM_SaveAtQuit(benchmark::State &state) {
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
  CountingOps ops;
  for (auto _ : state) {
    state.PauseTiming();
    layOut(dir, onDisk);
    state.ResumeTiming();
    if (saveAtQuit(reg, dir, when, ops)) {
      state.SkipWithError("the save failed");
      break;
    }
  }
  const auto saves = static_cast<double>(state.iterations());
  state.counters["fsyncs"] = static_cast<double>(ops.fsyncs) / saves;
  state.counters["calls"] = static_cast<double>(ops.calls) / saves;
}
BENCHMARK(BM_SaveAtQuit)->ArgName("ticks")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace pelkora::bench
