// SPDX-License-Identifier: GPL-3.0-or-later
// Update packages built by the tests: tar.gz and 7z archives of listed entries, made with
// libarchive, and the hexadecimal digests of files.
#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>

#include <string>
#include <vector>

namespace UpdateTest {

struct Entry {
    enum Kind { File, Folder, Symlink, Hardlink } kind = File;
    std::string name;
    // A file's bytes, or a link's target.
    std::string data;
    int mode = 0644;
};

inline Entry Executable(std::string name, std::string data)
{
    return {Entry::File, std::move(name), std::move(data), 0755};
}

// Writes the entries as a gzip-compressed tar (or a 7z archive) at `path`.
inline bool WriteArchive(const QString& path, const std::vector<Entry>& entries, bool sevenZip = false)
{
    archive* writer = archive_write_new();
    if (sevenZip) {
        archive_write_set_format_7zip(writer);
    } else {
        archive_write_add_filter_gzip(writer);
        archive_write_set_format_pax_restricted(writer);
    }
    if (archive_write_open_filename(writer, path.toLocal8Bit().constData()) != ARCHIVE_OK) {
        archive_write_free(writer);
        return false;
    }
    for (const Entry& item : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, item.name.c_str());
        archive_entry_set_perm(entry, static_cast<mode_t>(item.mode));
        switch (item.kind) {
        case Entry::File:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_size(entry, static_cast<la_int64_t>(item.data.size()));
            break;
        case Entry::Folder:
            archive_entry_set_filetype(entry, AE_IFDIR);
            break;
        case Entry::Symlink:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, item.data.c_str());
            break;
        case Entry::Hardlink:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_hardlink(entry, item.data.c_str());
            break;
        }
        archive_write_header(writer, entry);
        if (item.kind == Entry::File && !item.data.empty()) {
            archive_write_data(writer, item.data.data(), item.data.size());
        }
        archive_entry_free(entry);
    }
    const bool closed = archive_write_close(writer) == ARCHIVE_OK;
    archive_write_free(writer);
    return closed;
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
