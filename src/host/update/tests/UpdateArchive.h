// SPDX-License-Identifier: GPL-3.0-or-later
// Update packages built by the tests: tar.gz and 7z archives of listed entries written to files,
// and the hexadecimal digests of files.
#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include "TestArchive.h"

#include <string>
#include <vector>

namespace UpdateTest {

using Entry = LumoraTest::ArchiveEntry;

inline Entry Executable(std::string name, std::string data)
{
    return {Entry::File, std::move(name), std::move(data), 0755};
}

// Writes the entries as a gzip-compressed tar (or a 7z archive) at `path`.
inline bool WriteArchive(const QString& path, const std::vector<Entry>& entries, bool sevenZip = false)
{
    const std::string bytes = LumoraTest::ArchiveBytes(entries, sevenZip ? LumoraTest::TestArchiveFormat::SevenZip
                                                                         : LumoraTest::TestArchiveFormat::TarGzip);
    QFile file(path);
    return !bytes.empty() && file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes.data(), static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size());
}

inline QByteArray ReadFile(const QString& path);

// The archive's bytes (written through a temporary file).
inline QByteArray WriteArchiveBytes(const std::vector<Entry>& entries, bool sevenZip = false)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("archive"));
    return WriteArchive(path, entries, sevenZip) ? ReadFile(path) : QByteArray();
}

inline QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline std::string HexDigest(const QByteArray& bytes, QCryptographicHash::Algorithm algorithm)
{
    return QCryptographicHash::hash(bytes, algorithm).toHex().toStdString();
}

} // namespace UpdateTest
