// Makes the README's pictures of the program, or checks that the committed
// ones still show what the program draws.
//
//   pelkora_screenshot --write DIR   renders every picture into DIR
//   pelkora_screenshot --check DIR   exit status 1 when a picture in DIR
//                                    differs from what the program draws

#include "pictures.h"
#include "svg_screen.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using pelkora::tools::Picture;

// Both modes get their bytes here, so a picture just written compares equal as long as the program
// draws the same screen.
std::string rendered(const Picture &picture) {
  return pelkora::tools::renderSvg(pelkora::tools::playPicture(picture), picture.title);
}

// An empty file and one that can't be opened both return an empty string; `found` tells them
// apart.
std::string readFile(const std::filesystem::path &path, bool &found) {
  std::ifstream in(path, std::ios::binary);
  found = static_cast<bool>(in);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The line number (from 1) of the first line where two texts differ.
std::size_t firstDifferentLine(const std::string &a, const std::string &b) {
  std::size_t line = 1;
  // Stops at the first differing byte or at the end of the shorter text, having counted the
  // newlines before it. "a\nb" against "a\nc" gives 2; when one text is the beginning of the
  // other, the result is the line where the shorter one ends.
  for (std::size_t i = 0; i < a.size() && i < b.size() && a[i] == b[i]; ++i)
    if (a[i] == '\n')
      ++line;
  return line;
}

// Stops at the first file that fails; the pictures written before it stay in place.
int writePictures(const std::filesystem::path &dir) {
  std::filesystem::create_directories(dir);
  for (const Picture &picture : pelkora::tools::pictures()) {
    const std::filesystem::path path = dir / picture.file;
    const std::string svg = rendered(picture);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << svg;
    // Closing flushes the buffer, so a write that fails only then, as on a full disk, is still
    // seen by the test below.
    out.close();
    if (!out) {
      std::fprintf(stderr, "pelkora_screenshot: cannot write %s\n", path.c_str());
      return 1;
    }
    std::printf("wrote %s (%zu bytes)\n", path.c_str(), svg.size());
  }
  return 0;
}

// Goes on after a mismatch so that one run reports every stale picture. A missing file counts as
// stale without being rendered.
int checkPictures(const std::filesystem::path &dir) {
  int stale = 0;
  for (const Picture &picture : pelkora::tools::pictures()) {
    const std::filesystem::path path = dir / picture.file;
    bool found = false;
    const std::string committed = readFile(path, found);
    if (!found) {
      std::printf("missing: %s\n", path.c_str());
      ++stale;
    } else if (const std::string now = rendered(picture); committed != now) {
      std::printf("differs from what the program draws: %s (from line %zu)\n", path.c_str(),
                  firstDifferentLine(committed, now));
      ++stale;
    } else {
      std::printf("matches: %s\n", path.c_str());
    }
  }
  if (stale > 0)
    std::printf("%d of %zu pictures are out of date; remake them with\n"
                "  cmake --build build --target pictures\n",
                stale, pelkora::tools::pictures().size());
  // The count is reduced to 1 so the exit status can't be confused with the 2 for wrong usage, nor
  // wrap round to 0.
  return stale > 0 ? 1 : 0;
}

} // namespace

// Returns 2 for a wrong call and 1 for a stale picture, a failed write or an exception, such as a
// start-up failure thrown by playPicture.
int main(int argc, char **argv) {
  if (argc != 3 || (std::strcmp(argv[1], "--write") != 0 && std::strcmp(argv[1], "--check") != 0)) {
    std::fprintf(stderr, "Usage: pelkora_screenshot --write DIR | --check DIR\n");
    return 2;
  }
  try {
    return std::strcmp(argv[1], "--write") == 0 ? writePictures(argv[2]) : checkPictures(argv[2]);
  } catch (const std::exception &e) {
    std::fprintf(stderr, "pelkora_screenshot: %s\n", e.what());
    return 1;
  }
}
