// SPDX-License-Identifier: GPL-3.0-or-later
// The record beside a partial download, as another program could have left it in the cache:
// whatever the bytes, reading either gives nothing or a record that, written and read again,
// is the same record.
#include "host/update/PartialDownload.h"

#include <QByteArray>
#include <QFile>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

std::string& Folder()
{
    static std::string folder;
    return folder;
}

// A file in a folder of this run, removed when the run ends.
const QString& RecordPath()
{
    static const QString path = []() -> QString {
        Folder() = (std::filesystem::temp_directory_path() / "lumora-record-fuzz-XXXXXX").string();
        if (!::mkdtemp(Folder().data())) {
            std::abort();
        }
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(Folder(), ignored);
        });
        return QString::fromStdString(Folder()) + QStringLiteral("/pkg.download_cache.json");
    }();
    return path;
}

bool Same(const Veyra::Zentrix::Client::Update::PartialDownload& a,
          const Veyra::Zentrix::Client::Update::PartialDownload& b)
{
    return a.Version == b.Version && a.Length == b.Length && a.Digest == b.Digest && a.DigestHex == b.DigestHex &&
           a.Validator == b.Validator;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 64 * 1024) {
        return 0;
    }
    using Veyra::Zentrix::Client::Update::PartialDownload;
    QFile file(RecordPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) != static_cast<qint64>(size)) {
        std::abort();
    }
    file.close();
    const auto read = PartialDownload::Read(RecordPath());
    if (!read) {
        return 0;
    }
    if (!PartialDownload::Write(RecordPath(), *read)) {
        std::abort();
    }
    const auto again = PartialDownload::Read(RecordPath());
    if (!again || !Same(*read, *again)) {
        std::abort();
    }
    return 0;
}
