// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/update/JsonRecord.h"

#include "common/base/system/File.h"

#include <QJsonDocument>

namespace Veyra::Zentrix::Client::Update {

// Reads and writes one small JSON object per file, with the file checks left to Common. Reading
// turns a missing, oversized or malformed file into the same empty result, so a caller cannot tell
// these apart.
std::optional<QJsonObject> ReadJsonRecord(const QString& path, bool followLink)
{
    Common::RegularFileOptions options;
    options.MaxSize = 64 * 1024;
    options.NoFollow = !followLink;
    const auto bytes = Common::ReadRegularFile(path.toStdString(), options);
    if (!bytes) {
        return std::nullopt;
    }
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(bytes.Value()));
    // Text that does not parse gives a null document, so this one test refuses it as well as a
    // top-level array.
    if (!document.isObject()) {
        return std::nullopt;
    }
    return document.object();
}

bool WriteJsonRecord(const QString& path, const QJsonObject& object, bool keepLink, QString* error)
{
    Common::AtomicReplaceOptions options;
    options.KeepLink = keepLink;
    const auto written =
        Common::ReplaceFileAtomically(path.toStdString(), QJsonDocument(object).toJson().toStdString(), options);
    if (!written && error) {
        *error = QString::fromStdString(written.Error().Message);
    }
    return written.Ok();
}

} // namespace Veyra::Zentrix::Client::Update
