#pragma once
// The OFX reader pelkora-ofx run as a child process on one file, from its
// start to its end: the copy it is given in memory and the private
// directory for libofx's own, the requests to end held back while it
// reads, its answer collected under the time limit, and the child always
// killed or waited for, so that whatever happens to the read no child and
// no copy is left. Apart from what the answer says (ofx_answer_read.h),
// which is read the same whether a child or a test wrote it.

#include "statement/ofx_reader.h"

#include <optional>
#include <string>
#include <string_view>

namespace pelkora {

// The reader `helper` run on `copy` with libofx's DTDs in `dtdDir`, within
// the options' time limit; its whole answer, which ends in kOfxAnswerEnd, in
// `text`. The reason in words when it gives none: the copies cannot be
// made, the reader cannot start, fails, takes longer than the time limit or
// sends more than any statement holds, or a request to end came, which
// then ends the program once the child and the copies are gone.
std::optional<std::string> runOfxReader(std::string_view copy, const std::string &helper,
                                        const std::string &dtdDir, const OfxReadOptions &options,
                                        std::string &text);

} // namespace pelkora
