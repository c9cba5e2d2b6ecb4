// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugin-api/TrayMenuItem.h"

#include <QHash>
#include <QLocale>

#include <limits>

namespace Veyra::Zentrix::Client {

namespace {

std::size_t MixHash(std::size_t seed, std::size_t value) noexcept
{
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

// All not-a-number values hash alike, and 0 like -0, as they compare.
std::size_t RateHash(double value) noexcept
{
    if (std::isnan(value)) {
        return std::hash<double>()(std::numeric_limits<double>::quiet_NaN());
    }
    return std::hash<double>()(value == 0 ? 0.0 : value);
}

std::size_t TextHash(const QString& text) noexcept
{
    return MixHash(qHash(text), text.isNull() ? 1 : 0);
}

QString Flag(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

QString Number(double value)
{
    return QLocale().toString(value, 'g', QLocale::FloatingPointShortest);
}

QString Number(std::int64_t value)
{
    return QLocale().toString(static_cast<qlonglong>(value));
}

QString Callable(bool present)
{
    return present ? QStringLiteral("callable") : QString();
}

QString Record(const char* name, const QStringList& fields)
{
    return QString::fromLatin1(name) + QStringLiteral(" { ") + fields.join(QStringLiteral(", ")) + QStringLiteral(" }");
}

QString Entry(const char* name, const QString& value)
{
    return QString::fromLatin1(name) + QStringLiteral(" = ") + value;
}

} // namespace

std::size_t TrayTrafficSample::Hash() const noexcept
{
    std::size_t hash = std::hash<std::int64_t>()(UploadedBytes);
    hash = MixHash(hash, std::hash<std::int64_t>()(DownloadedBytes));
    hash = MixHash(hash, RateHash(UploadBytesPerSecond));
    return MixHash(hash, RateHash(DownloadBytesPerSecond));
}

QString TrayTrafficSample::ToString() const
{
    return Record("TrayTrafficSample",
                  {Entry("UploadedBytes", Number(UploadedBytes)), Entry("DownloadedBytes", Number(DownloadedBytes)),
                   Entry("UploadBytesPerSecond", Number(UploadBytesPerSecond)),
                   Entry("DownloadBytesPerSecond", Number(DownloadBytesPerSecond))});
}

std::size_t TrayAccelerationSession::Hash() const noexcept
{
    std::size_t hash = std::hash<std::int64_t>()(StartedTimestamp);
    for (const QString& project : Projects) {
        hash = MixHash(hash, TextHash(project));
    }
    return MixHash(hash, ReadTraffic.Hash());
}

QString TrayAccelerationSession::ToString() const
{
    QStringList projects;
    for (const QString& project : Projects) {
        projects.append(project);
    }
    return Record("TrayAccelerationSession",
                  {Entry("StartedTimestamp", Number(StartedTimestamp)),
                   Entry("Projects", QLatin1Char('[') + projects.join(QStringLiteral(", ")) + QLatin1Char(']')),
                   Entry("ReadTraffic", Callable(static_cast<bool>(ReadTraffic)))});
}

std::size_t TrayAccountItem::Hash() const noexcept
{
    std::size_t hash = TextHash(Name);
    hash = MixHash(hash, TextHash(Detail));
    hash = MixHash(hash, TextHash(AvatarUrl));
    hash = MixHash(hash, (IsCurrent ? 1U : 0U) | (IsRecent ? 2U : 0U));
    // The parameter is left out: values of two types may compare equal.
    return MixHash(hash, Command.Hash());
}

QString TrayAccountItem::ToString() const
{
    return Record("TrayAccountItem",
                  {Entry("Name", Name), Entry("Detail", Detail), Entry("AvatarUrl", AvatarUrl),
                   Entry("IsCurrent", Flag(IsCurrent)), Entry("IsRecent", Flag(IsRecent)),
                   Entry("Command", Callable(static_cast<bool>(Command))),
                   Entry("CommandParameter", CommandParameter.toString()), Entry("HasDetail", Flag(HasDetail())),
                   Entry("ShowRecentBadge", Flag(ShowRecentBadge())), Entry("ShowSwitchHint", Flag(ShowSwitchHint()))});
}

std::size_t TrayAccountsSnapshot::Hash() const noexcept
{
    std::size_t hash = std::hash<std::int32_t>()(static_cast<std::int32_t>(Status));
    for (const TrayAccountItem& row : Rows) {
        hash = MixHash(hash, row.Hash());
    }
    return hash;
}

QString TrayAccountsSnapshot::ToString() const
{
    static const char* const Names[] = {"Loading", "Loaded", "Failed"};
    const auto status = static_cast<std::int32_t>(Status);
    QStringList rows;
    for (const TrayAccountItem& row : Rows) {
        rows.append(row.ToString());
    }
    return Record(
        "TrayAccountsSnapshot",
        {Entry("Status", status >= 0 && status <= 2 ? QString::fromLatin1(Names[status]) : QString::number(status)),
         Entry("Rows", QLatin1Char('[') + rows.join(QStringLiteral(", ")) + QLatin1Char(']'))});
}

} // namespace Veyra::Zentrix::Client
