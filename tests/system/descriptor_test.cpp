// The descriptor wrapper closes each descriptor once, and the loops get
// every byte through short counts and interruptions or say why not.

#include "system/descriptor.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace pelkora {
namespace {

// System calls on made-up descriptors: each read or write takes the next
// step of its script (a count of bytes it moves at most, or a negative error
// number it fails with), and every close is noted.
class ScriptOps : public FileOps {
public:
  std::vector<int> steps;
  std::string written;
  std::string toRead;
  std::vector<int> closed;
  int closeError = 0;

  ssize_t write(int, const void *buffer, std::size_t size) override {
    const int step = next();
    if (step < 0)
      return fail(step);
    const std::size_t n = std::min(size, static_cast<std::size_t>(step));
    written.append(static_cast<const char *>(buffer), n);
    return static_cast<ssize_t>(n);
  }
  ssize_t read(int, void *buffer, std::size_t size) override {
    const int step = next();
    if (step < 0)
      return fail(step);
    const std::size_t n = std::min({size, static_cast<std::size_t>(step), toRead.size()});
    std::memcpy(buffer, toRead.data(), n);
    toRead.erase(0, n);
    return static_cast<ssize_t>(n);
  }
  int close(int fd) override {
    closed.push_back(fd);
    if (closeError == 0)
      return 0;
    errno = closeError;
    return -1;
  }

private:
  // Once the script is spent, every call moves as much as it is asked.
  int next() {
    if (steps.empty())
      return 1 << 30;
    const int step = steps.front();
    steps.erase(steps.begin());
    return step;
  }
  static ssize_t fail(int step) {
    errno = -step;
    return -1;
  }
};

TEST(Descriptor, WriteAllGetsEveryByteOutOrSaysWhy) {
  const std::string bytes = "0123456789";
  struct Case {
    const char *what;
    std::vector<int> steps;
    bool ok;
    std::string written;
    int errorNumber;
  } cases[] = {
      {"in one write", {}, true, bytes, 0},
      {"in short writes", {3, 1, 4}, true, bytes, 0},
      {"through interruptions", {-EINTR, 4, -EINTR, -EINTR}, true, bytes, 0},
      {"a write that takes nothing", {4, 0}, false, "0123", EIO},
      {"the disk full half way", {6, -ENOSPC}, false, "012345", ENOSPC},
  };
  for (const Case &c : cases) {
    ScriptOps ops;
    ops.steps = c.steps;
    errno = 0;
    EXPECT_EQ(writeAll(ops, 7, bytes), c.ok) << c.what;
    EXPECT_EQ(ops.written, c.written) << c.what;
    if (!c.ok) {
      EXPECT_EQ(errno, c.errorNumber) << c.what;
    }
  }
}

TEST(Descriptor, ReadAllReadsToTheEndWithinItsLimit) {
  const std::string file(40000, 'x');
  struct Case {
    const char *what;
    std::size_t limit;
    std::vector<int> steps;
    bool ok;
    int errorNumber;
    std::size_t expected = 4096; // the size the file had when it was looked at
  } cases[] = {
      {"in reads of every size", 40000, {1, 20000, 7}, true, 0},
      {"through interruptions and a busy file", 40000, {-EINTR, 100, -EAGAIN}, true, 0},
      {"exactly as long as the limit", 40000, {}, true, 0},
      {"one byte past the limit", 39999, {}, false, EFBIG},
      {"a failing read", 40000, {100, -EIO}, false, EIO},
      {"as long as expected", 40000, {}, true, 0, 40000},
      {"grown since it was looked at", 40000, {}, true, 0, 10},
      {"shrunk since it was looked at", 40000, {}, true, 0, 90000},
      {"grown past the limit since", 39999, {}, false, EFBIG, 39999},
      {"expected to be empty", 40000, {}, true, 0, 0},
  };
  for (const Case &c : cases) {
    ScriptOps ops;
    ops.steps = c.steps;
    ops.toRead = file;
    std::string out = "left from before";
    errno = 0;
    EXPECT_EQ(readAll(ops, 7, c.limit, out, c.expected), c.ok) << c.what;
    if (c.ok) {
      EXPECT_EQ(out, file) << c.what;
    } else {
      EXPECT_EQ(errno, c.errorNumber) << c.what;
    }
  }
}

TEST(Descriptor, EachDescriptorIsClosedOnceThroughItsCalls) {
  ScriptOps ops;
  {
    Fd first(ops, 3);
    Fd none(ops, -1);
    Fd moved(std::move(first));
    EXPECT_FALSE(first.valid());
    Fd second(ops, 4);
    second = std::move(moved); // 4 closed here, 3 now held by `second`
    EXPECT_EQ(second.get(), 3);
    EXPECT_EQ(ops.closed, std::vector<int>{4});
  }
  EXPECT_EQ(ops.closed, (std::vector<int>{4, 3})) << "neither the moved-from nor -1 is closed";

  // A close that fails is told, and the descriptor, released by the
  // system all the same, is not closed a second time.
  ScriptOps failing;
  failing.closeError = EIO;
  {
    Fd fd(failing, 5);
    EXPECT_FALSE(fd.closeNow());
    EXPECT_EQ(errno, EIO);
    EXPECT_FALSE(fd.valid());
    EXPECT_FALSE(fd.closeNow()) << "nothing left to close";
  }
  EXPECT_EQ(failing.closed, std::vector<int>{5});
}

} // namespace
} // namespace pelkora
