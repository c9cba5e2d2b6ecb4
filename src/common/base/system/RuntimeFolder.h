// SPDX-License-Identifier: GPL-3.0-or-later
// The user's private runtime folder, where the program keeps what belongs to this user's running
// processes and to nobody else (its socket, its lock files), so that nothing of the kind is left in
// folders the program does not own.
//
// Failures are returned as in File.h. Reads the environment on every call; any thread.
#pragma once

#include "common/base/system/File.h"

#include <string>
#include <string_view>

namespace Veyra::Common {

// XDG_RUNTIME_DIR when it is an absolute path of a folder (not a link) owned by the effective
// user that nobody else may enter (no group or other permission bits). Otherwise
// "<temporary folder>/lumora-runtime-<effective uid>", the temporary folder being TMPDIR when it
// is absolute (in its lexically cleaned form: no doubled or trailing slash, no "." or "..") and
// /tmp otherwise: created 0700 when missing, its group and other bits cleared when set, and then
// held to the same test. When that folder is a link, not a folder, or another user's (anyone may
// make names in the temporary folder, and another local user may have made it first), the
// person's "$HOME/.lumora-runtime" instead, made and held alike. Fails (EACCES) when neither can
// be had; other failures carry their errno.
FileResult<std::string> PrivateRuntimeFolder();

// The folder for the Unix socket `name` (and the files that go with it): PrivateRuntimeFolder()
// when "<that folder>/<name>" fits a socket address (107 bytes), so that a runtime folder deep in
// the file system never stops a socket; otherwise "/tmp/lumora-runtime-<effective uid>", made and
// held to the same test as PrivateRuntimeFolder's own folder. A name is always given the same
// folder for the same environment, so every process of the user finds the same socket. Fails as
// PrivateRuntimeFolder does, or with ENAMETOOLONG when the name does not fit even there.
FileResult<std::string> PrivateSocketFolder(std::string_view name);

// The lock file that guards `target`, in PrivateRuntimeFolder():
// "lumora-<file name>-<16 hexadecimal digits>.lock", the digits being the 64-bit FNV-1a hash of
// the target's canonical path (links resolved; for a file that does not exist yet, its folder's
// canonical path and its name), the file name cut to 64 bytes and every byte other than an ASCII
// letter, digit, '.', '_' or '-' written as '_'. Every process of this user that locks the same
// file, by whatever path, uses the same lock file, and different files use different ones (two
// paths whose hashes collide would merely share a lock). Fails as PrivateRuntimeFolder does, or
// with the errno of resolving the target's folder.
FileResult<std::string> LockPathFor(const std::string& target);

} // namespace Veyra::Common
