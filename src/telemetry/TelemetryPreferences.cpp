// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/TelemetryPreferences.h"

namespace Veyra::Telemetry {

using Veyra::Common::Guid;

// Reads and writes the telemetry preferences as text in the secure storage. Booleans go through
// ParseBool, with a default for absent or unrecognised text, while the install id is cached in
// memory after its first read or creation.
TelemetryPreferences::TelemetryPreferences(std::shared_ptr<Veyra::Common::ISecureStorage> storage)
    : storage_(std::move(storage))
{
}

std::optional<bool> TelemetryPreferences::ParseBool(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (trimmed.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    return std::nullopt;
}

QCoro::Task<bool> TelemetryPreferences::GetBoolAsync(QString key, bool defaultValue)
{
    const std::optional<QString> text = co_await storage_->GetAsync(std::move(key));
    if (!text)
        co_return defaultValue;
    // A stored "1" parses to nothing and yields the default, while " false " yields false.
    co_return ParseBool(*text).value_or(defaultValue);
}

QCoro::Task<> TelemetryPreferences::SetBoolAsync(QString key, bool value)
{
    co_await storage_->SetAsync(std::move(key), value ? QByteArrayLiteral("True") : QByteArrayLiteral("False"));
}

QCoro::Task<Guid> TelemetryPreferences::GetInstallIdAsync()
{
    if (installId_)
        co_return *installId_;
    const std::optional<QString> text = co_await storage_->GetAsync(QString::fromLatin1(InstallIdKey));
    Guid id;
    if (!text || !Guid::TryParse(text->trimmed().toStdString(), id) || id == Guid::Empty()) {
        // Another call may have created the id while this one was suspended in the read; without
        // this second check the two would return different ids.
        if (installId_)
            co_return *installId_;
        id = Guid::NewGuid();
        // Cached before the write suspends, so overlapping calls find it; it stays cached even if
        // the write throws.
        installId_ = id;
        co_await storage_->SetAsync(QString::fromLatin1(InstallIdKey), QByteArray::fromStdString(id.ToString()));
        co_return id;
    }
    installId_ = id;
    co_return id;
}

} // namespace Veyra::Telemetry
