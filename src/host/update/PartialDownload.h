// SPDX-License-Identifier: GPL-3.0-or-later
// A package download that a run did not finish (the program was killed, the machine went down):
// its bytes in "<package>.download_cache" and, beside them in "<package>.download_cache.json",
// what they are part of: the version, the package's size and digest, and the validator (the
// server's ETag or Last-Modified) they were fetched under. A later run continues such a download
// when it is after the same package (same size and digest) and removes it otherwise.
//
// The record is written before the first byte and again once the validator is known, each time
// replaced in one step. Bytes without a whole record, bytes that are no regular file or are
// longer than their package, a record without its bytes and the temporary file of a killed
// record write are all removed by Clean. Plain functions; any thread.
#pragma once

#include "host/update/UpdatePackage.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace Veyra::Zentrix::Client::Update {

struct PartialDownload {
    QString Version;
    std::int64_t Length = 0;
    DigestKind Digest = DigestKind::Sha256;
    // Lower-case hexadecimal.
    QString DigestHex;
    // Empty until the server's answer named one; bytes without it cannot be continued.
    QString Validator;

    // The record is of the package of this size and digest.
    bool IsFor(std::int64_t length, const ExpectedDigest& digest) const;

    // "<partial>.json".
    static QString RecordPath(const QString& partialPath);
    // None when there is no record, it is no regular file, or it is not whole.
    static std::optional<PartialDownload> Read(const QString& recordPath);
    // Replaces the record in one step; false (with the reason) when it cannot be written.
    static bool Write(const QString& recordPath, const PartialDownload& record, QString* error = nullptr);
    // Removes from `folder` each partial download that `keep` does not want (it is asked only of
    // regular files with a whole record and no more bytes than their package), every other
    // partial download, records without their bytes, and temporaries of killed record writes.
    static void Clean(const QString& folder,
                      const std::function<bool(const QString& partialPath, const PartialDownload& record)>& keep);
};

} // namespace Veyra::Zentrix::Client::Update
