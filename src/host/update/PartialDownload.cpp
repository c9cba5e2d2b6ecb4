// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/update/PartialDownload.h"

#include "host/update/JsonRecord.h"

#include "common/core/common/IOPath.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace Veyra::Zentrix::Client::Update {

namespace {

// Keeps a JSON record beside the bytes of an unfinished download and clears away leftovers. Read
// takes a link at the record's path as no record, and Write replaces such a link. Clean walks one
// folder, pairs bytes and records by their name endings, and asks the caller's `keep` only about
// pairs that have passed its own tests.
const QString PartialSuffix = QStringLiteral(".download_cache");
// Has to stay PartialSuffix plus the ".json" that RecordPath appends and Clean chops off;
// otherwise records and bytes no longer find each other.
const QString RecordSuffix = QStringLiteral(".download_cache.json");

// The size of the regular file at `path` (links are not followed), or -1.
std::int64_t RegularFileSize(const QString& path)
{
    struct stat info {
    };
    const QByteArray native = QFile::encodeName(path);
    if (::lstat(native.constData(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return -1;
    }
    return info.st_size;
}

} // namespace

// The version is not compared: a package of the same size and digest holds the same bytes. The
// published digest may come in capitals, hence the comparison without case.
bool PartialDownload::IsFor(std::int64_t length, const ExpectedDigest& digest) const
{
    return Length == length && Digest == digest.Kind &&
           DigestHex.compare(QString::fromStdString(digest.Hex), Qt::CaseInsensitive) == 0;
}

QString PartialDownload::RecordPath(const QString& partialPath)
{
    return partialPath + QStringLiteral(".json");
}

std::optional<PartialDownload> PartialDownload::Read(const QString& recordPath)
{
    const std::optional<QJsonObject> read = ReadJsonRecord(recordPath, false);
    if (!read) {
        return std::nullopt;
    }
    const QJsonObject& object = *read;
    PartialDownload record;
    record.Version = object.value(QStringLiteral("Version")).toString();
    // A missing or non-integer length becomes -1 and is refused below with the other lengths that
    // are not positive.
    record.Length = object.value(QStringLiteral("Length")).toInteger(-1);
    const QString digest = object.value(QStringLiteral("Digest")).toString();
    record.DigestHex = object.value(QStringLiteral("DigestHex")).toString().toLower();
    record.Validator = object.value(QStringLiteral("Validator")).toString();
    // The digest's name and its count of hex digits must agree: 32 bytes make 64 digits, 48 make
    // 96. An empty validator is let through, so the caller has to look at it before continuing.
    if (digest == QLatin1String("SHA-256") && record.DigestHex.size() == 64) {
        record.Digest = DigestKind::Sha256;
    } else if (digest == QLatin1String("SHA-384") && record.DigestHex.size() == 96) {
        record.Digest = DigestKind::Sha384;
    } else {
        return std::nullopt;
    }
    if (record.Version.isEmpty() || record.Length <= 0) {
        return std::nullopt;
    }
    return record;
}

bool PartialDownload::Write(const QString& recordPath, const PartialDownload& record, QString* error)
{
    QJsonObject object;
    object.insert(QStringLiteral("Version"), record.Version);
    object.insert(QStringLiteral("Length"), static_cast<qint64>(record.Length));
    object.insert(QStringLiteral("Digest"),
                  record.Digest == DigestKind::Sha384 ? QStringLiteral("SHA-384") : QStringLiteral("SHA-256"));
    object.insert(QStringLiteral("DigestHex"), record.DigestHex.toLower());
    object.insert(QStringLiteral("Validator"), record.Validator);
    return WriteJsonRecord(recordPath, object, false, error); // a record of ours, never a file elsewhere
}

void PartialDownload::Clean(const QString& folder,
                            const std::function<bool(const QString& partialPath, const PartialDownload& record)>& keep)
{
    const QDir dir(folder);
    // Hidden brings in the dot-named temporaries, System also links whose target is gone.
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        const QString path = dir.filePath(name);
        if (name.endsWith(PartialSuffix)) {
            const std::optional<PartialDownload> record = Read(RecordPath(path));
            const std::int64_t size = RegularFileSize(path);
            // A size equal to the record's length still reaches `keep`, since all bytes may have
            // arrived before the run ended. An empty `keep` removes every partial download.
            if (!record || size < 0 || size > record->Length || !keep || !keep(path, *record)) {
                Common::IOPath::FileTryDelete(path);
                Common::IOPath::FileTryDelete(RecordPath(path));
            }
        } else if (name.endsWith(RecordSuffix)) {
            // Chopping the five characters of ".json" gives the path of the bytes:
            // "p.download_cache.json" becomes "p.download_cache".
            if (RegularFileSize(path.chopped(5)) < 0) {
                Common::IOPath::FileTryDelete(path);
            }
        } else if (name.startsWith(QLatin1Char('.')) && name.contains(RecordSuffix + QStringLiteral(".tmp-"))) {
            Common::IOPath::FileTryDelete(path); // a record write that was killed
        }
    }
}

} // namespace Veyra::Zentrix::Client::Update
