#pragma once
// What can be known before a change is committed, found out then: once the
// journal is in place the change must go through, so that whatever could
// stop it there (a file that cannot be replaced or appended to, a link that
// leads astray, a folder standing at a name the change writes) stops it
// here instead, with the old files untouched.

#include "storage/durable_files.h"
#include "storage/file_error.h"
#include "storage/links_and_owners.h"
#include "system/file_ops.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace pelkora {

// What could stop the file at `place` from being replaced (or, with
// `append`, having `appended` bytes added) once a change is committed.
// A missing file is no obstacle. With `appendTo`, a file appended to stays
// open there for appending, as the check opened it.
std::optional<FileError> checkReplaceable(FileOps &ops, const std::string &name, const Place &place,
                                          bool append, std::size_t appended,
                                          Fd *appendTo = nullptr);
// A temporary name that a change could never use: a folder stands there.
std::optional<FileError> checkTempName(FileOps &ops, int dirFd, const std::string &temp,
                                       const std::string &name);

// Why no change could ever put one of `files` in place (the first found, in
// their order), as replaceFiles would refuse it before its commit: something
// other than a regular file there or at its temporary name, a link not to be
// followed, a file that cannot be replaced (immutable) or, one appended to,
// that cannot be appended to or is already as long as the limit on the size
// of files allows. Nothing when a change could go ahead; a missing file is no
// obstacle, and neither is anything at the name of a file to be removed.
std::optional<FileError> checkPlaces(int dataDir, const std::vector<FileBytes> &files,
                                     FileOps &ops);
// Why no change could be committed in the data directory `dataDir`: a
// folder where the journal or its temporary must go.
std::optional<FileError> checkJournalPlace(int dataDir, FileOps &ops);
// Why makeFolders could never make `sub`: a file or a link on the way.
std::optional<FileError> checkFolderPlace(int dataDir, const std::string &sub, FileOps &ops);

} // namespace pelkora
