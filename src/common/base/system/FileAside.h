// SPDX-License-Identifier: GPL-3.0-or-later
// Keeping a file that could not be used (damaged, another user's, not a regular file) aside for
// its owner, so that a new one can take its place and nothing of the old is lost.
//
// Failures are returned as in File.h. Any thread.
#pragma once

#include "common/base/system/File.h"

#include <string>
#include <string_view>

namespace Veyra::Common {

// Moves whatever lies at `path` to the first free name of "<path><stem>.bak",
// "<path><stem>.2.bak", "<path><stem>.3.bak", ... and gives that name. An existing name is never
// replaced, so each kept copy stays (rename with RENAME_NOREPLACE, or link and unlink where the
// file system lacks it). Works on a file this user may not read, as long as its folder may be
// written. Fails with the rename's error, or EEXIST after 999 names.
FileResult<std::string> MoveAsideWithoutReplacing(const std::string& path, std::string_view stem);

// The name MoveAsideWithoutReplacing tries for `path` at its `number`-th attempt (1 for
// "<path><stem>.bak", n for "<path><stem>.n.bak"), for a caller that keeps a copy by another means.
std::string AsideName(const std::string& path, std::string_view stem, int number);

// Removes what writes of ReplaceFileAtomically (with its default temporary naming) killed
// halfway left of `target`: in the target's folder, and when the target is a symbolic link in the
// folder of the file it ends in (where such writes write), each regular file of this user named
// DefaultTemporaryPrefix of that name followed by six letters or digits. Nothing else is touched:
// no link, no folder, no file of another user or of another name. How many were removed.
int RemoveLeftoverTemporaryFiles(const std::string& target);

} // namespace Veyra::Common
