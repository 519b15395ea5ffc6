#pragma once
// `pelkora --undo`: puts back the set of data files the last save at quit
// (or the last undo) replaced, after showing what changes and asking.

#include "system/file_ops.h"

#include <cstdio>
#include <ctime>
#include <filesystem>

namespace pelkora {

// Shows the two sets on `out`, reads the answer from `in` (y or yes, in any
// case, goes on; anything else, the end of input included, changes
// nothing) and reports on `out`, or on `err` why nothing could be done. The
// caller holds the directory lock. The exit status: 0 when undone.
int runUndo(const std::filesystem::path &dir, std::FILE *in, std::FILE *out, std::FILE *err,
            const std::tm &when, FileOps &ops);

} // namespace pelkora
