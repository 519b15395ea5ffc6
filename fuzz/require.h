#pragma once
// What a fuzzer holds the code to: a promise broken stops the run with its
// words on stderr, and libFuzzer keeps the input that broke it.

#include <cstdio>
#include <cstdlib>

namespace pelkora::fuzzing {

inline void require(bool holds, const char *what) {
  if (!holds) {
    std::fprintf(stderr, "fuzzer: %s\n", what);
    std::abort();
  }
}

} // namespace pelkora::fuzzing
