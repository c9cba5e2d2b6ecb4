// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/web-acceleration/controller/AccelerateCacheFile.h"

#include "common/base/system/File.h"
#include "plugins/accelerator/web-acceleration/records/AccelerateCache.h"
#include "web-service/client/DisplayText.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>

namespace Veyra::Zentrix::Plugins::Accelerator::AccelerateCacheFile {

bool Save(const QString& path, const std::vector<WebService::AccelerateProjectGroupDTO>& groups, QString* error)
{
    const std::vector<std::byte> bytes =
        AccelerateCacheSerializer::Serialize(WebService::List<WebService::AccelerateProjectGroupDTO>(groups));
    QDir().mkpath(QFileInfo(path).absolutePath());
    const auto written = Veyra::Common::ReplaceFileAtomically(
        path.toStdString(), std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!written) {
        *error = QString::fromStdString(written.Error().Message);
        return false;
    }
    return true;
}

std::optional<std::vector<WebService::AccelerateProjectGroupDTO>> Load(const QString& path, QString* error)
{
    Veyra::Common::RegularFileOptions options;
    options.MaxSize = MaxBytes;
    const auto bytes = Veyra::Common::ReadRegularFile(path.toStdString(), options);
    if (!bytes) {
        if (bytes.Errno() != ENOENT) {
            *error = QString::fromStdString(bytes.Error().Message);
        }
        return std::nullopt;
    }
    try {
        const std::string& text = bytes.Value();
        WebService::List<WebService::AccelerateProjectGroupDTO> groups = AccelerateCacheSerializer::Deserialize(
            std::span(reinterpret_cast<const std::byte*>(text.data()), text.size()));
        if (!groups || groups->empty()) {
            return std::nullopt;
        }
        // Saved by an earlier version, the texts of the service's answers may be whole: they
        // reach the page bounded as the answers' do now, and an over-long domain list makes
        // the file unusable as it does an answer.
        WebService::BoundRecordTexts(groups);
        return std::move(*groups);
    } catch (const std::exception& e) {
        *error = QStringLiteral("The local project cache is unusable: ") + QString::fromUtf8(e.what());
        return std::nullopt;
    }
}

} // namespace Veyra::Zentrix::Plugins::Accelerator::AccelerateCacheFile
