// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/card-farming-bot/services/BotReleaseDownloader.h"

#include "plugins/card-farming-bot/services/ArchiSteamFarmJson.h"

#include "common/base/archive/SecureExtract.h"
#include "common/base/system/File.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

#include <algorithm>

namespace Veyra::Zentrix::Services {

using ArchiSteamFarm::Json;

namespace {

std::string JsonText(const Json& object, const char* member)
{
    if (!object.is_object() || !object.contains(member) || !object[member].is_string()) {
        return {};
    }
    return object[member].get<std::string>();
}

} // namespace

BotReleaseDownloader::BotReleaseDownloader(std::shared_ptr<Common::HttpClient> client, QString dataDirectory,
                                           BotDownloadOptions options)
    : client_(std::move(client)), dataDirectory_(std::move(dataDirectory)), options_(std::move(options))
{
}

QString BotReleaseDownloader::Sha256Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toUpper());
}

void BotReleaseDownloader::CheckAddress(const QUrl& url) const
{
    if (url.scheme() == u"https" && !url.host().isEmpty()) {
        return;
    }
    if (options_.AllowLoopbackHttpForTesting && url.scheme() == u"http" && url.host() == u"127.0.0.1") {
        return;
    }
    throw BotDownloadException("Only https addresses are downloaded: " + url.toString().toStdString());
}

QCoro::Task<QByteArray> BotReleaseDownloader::Fetch(QUrl url, std::function<void(int)> progress,
                                                    Common::CancellationToken token)
{
    CheckAddress(url);
    auto request = std::make_shared<Common::HttpRequestMessage>("GET", url);
    client_->UseDefault(*request);
    if (!options_.UserAgent.isEmpty()) {
        request->Headers.Set("User-Agent", options_.UserAgent.toUtf8());
    }
    if (progress) {
        auto last = std::make_shared<int>(-1);
        request->Progress = [progress, last](std::int64_t received, std::int64_t total) {
            if (total <= 0) {
                return;
            }
            const int percent = static_cast<int>(std::min<std::int64_t>(99, received * 100 / total));
            if (percent > *last) {
                *last = percent;
                progress(percent);
            }
        };
    }
    const Common::HttpResponsePtr response = co_await client_->SendAsync(request, token);
    if (!response->IsSuccessStatusCode()) {
        throw BotDownloadException("The download of " + url.toString().toStdString() + " answered " +
                                   std::to_string(response->StatusCode) + ".");
    }
    if (!response->RequestUri.isEmpty()) {
        CheckAddress(response->RequestUri); // a redirect must stay on https as well
    }
    co_return response->Content;
}

QCoro::Task<QString> BotReleaseDownloader::DownloadAsync(QString runtimeId, std::function<void(int)> progress,
                                                         Common::CancellationToken token)
{
    static const QRegularExpression safeName(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._-]{0,63}$"));
    if (!safeName.match(runtimeId).hasMatch()) {
        throw BotDownloadException("The runtime name is not valid.");
    }
    const std::string assetName = QString(u"ASF-"_qs + runtimeId + QStringLiteral(".zip")).toStdString();
    const QByteArray releaseText = co_await Fetch(options_.LatestReleaseUrl, {}, token);
    std::optional<Json> release;
    try {
        release = ArchiSteamFarm::ArchiSteamFarmJson::ParseFirstValue(
            std::string_view(releaseText.constData(), static_cast<std::size_t>(releaseText.size())));
    } catch (const std::exception& e) {
        throw BotDownloadException(std::string("The release document is not valid JSON: ") + e.what());
    }
    if (!release || !release->is_object() || !release->contains("assets")) {
        co_return QString();
    }
    const Json& assets = (*release)["assets"];
    if (!assets.is_array()) {
        throw BotDownloadException("The release's assets are not a list.");
    }
    const Json* asset = nullptr;
    const Json* sums = nullptr;
    for (const Json& item : assets) {
        const std::string name = JsonText(item, "name");
        if (name == assetName && !asset) {
            asset = &item;
        } else if (name == "SHA256SUMS" && !sums) {
            sums = &item;
        }
    }
    if (!asset) {
        throw BotDownloadException("The release has no asset " + assetName + ".");
    }
    const std::string address = JsonText(*asset, "browser_download_url");
    if (address.empty()) {
        co_return QString();
    }
    // The archive's size as the release declares it: an archive of another size is refused.
    if (!asset->contains("size") || !(*asset)["size"].is_number_unsigned() ||
        (*asset)["size"].get<std::uint64_t>() == 0) {
        throw BotDownloadException("The release declares no size for " + assetName + ".");
    }
    const std::uint64_t declaredSize = (*asset)["size"].get<std::uint64_t>();
    const QString tag = QString::fromStdString(JsonText(*release, "tag_name"));
    if (!safeName.match(tag).hasMatch()) {
        throw BotDownloadException("The release's tag is missing or not a plain version.");
    }

    // The published digest of the archive, fetched before the archive itself.
    QString expected;
    const std::string digest = JsonText(*asset, "digest");
    if (digest.rfind("sha256:", 0) == 0) {
        expected = QString::fromStdString(digest.substr(7)).toUpper();
    } else if (sums) {
        const QByteArray list =
            co_await Fetch(QUrl(QString::fromStdString(JsonText(*sums, "browser_download_url"))), {}, token);
        for (const QByteArray& line : list.split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() == 2 && (fields[1] == assetName.c_str() || fields[1] == ("*" + assetName).c_str())) {
                expected = QString::fromLatin1(fields[0]).toUpper();
            }
        }
    }
    static const QRegularExpression hex(QStringLiteral("^[0-9A-F]{64}$"));
    if (!hex.match(expected).hasMatch()) {
        throw BotDownloadException("The release publishes no SHA-256 digest for " + assetName + ".");
    }

    const QByteArray archive = co_await Fetch(QUrl(QString::fromStdString(address)), progress, token);
    if (static_cast<std::uint64_t>(archive.size()) != declaredSize) {
        throw BotDownloadException("The downloaded archive is " + std::to_string(archive.size()) +
                                   " bytes, the release declares " + std::to_string(declaredSize) + ".");
    }
    if (Sha256Hex(archive) != expected) {
        throw BotDownloadException("The downloaded archive does not match its published SHA-256 digest.");
    }

    const QString target = dataDirectory_ + QStringLiteral("/VUZ-") + tag;
    if (QFileInfo::exists(target)) {
        throw BotDownloadException("The release " + tag.toStdString() + " is already unpacked.");
    }
    QDir().mkpath(dataDirectory_);
    // What an unpack killed half-way left (up to a release's size) goes before the next one.
    Common::RemoveLeftoverFolders(dataDirectory_.toStdString(), &IsUnpackLeftover);
    const QString temporary =
        dataDirectory_ + QStringLiteral("/.VUZ-") + tag + u'-' + QUuid::createUuid().toString(QUuid::Id128);
    if (!QDir().mkpath(temporary)) {
        throw BotDownloadException("The folder " + temporary.toStdString() + " cannot be created.");
    }
    // Held while the folder is filled: another sweep meanwhile leaves it alone.
    const auto held = Common::LockFolder(temporary.toStdString());
    try {
        ExtractZip(archive, temporary);
        QFile executable(temporary + u'/' + QString::fromLatin1(ExecutableName));
        if (!QFileInfo(executable.fileName()).isFile()) {
            throw BotDownloadException("The archive holds no " + std::string(ExecutableName) + ".");
        }
        executable.setPermissions(executable.permissions() | QFileDevice::ExeOwner | QFileDevice::ReadOwner);
        auto bytes = Common::ReadRegularFile(executable.fileName().toStdString(),
                                             {.NoFollow = true, .MaxSize = 1024ULL * 1024 * 1024});
        if (!bytes) {
            throw BotDownloadException(bytes.Error().Message);
        }
        const QByteArray digest = Sha256Hex(QByteArray::fromStdString(bytes.Value())).toLatin1();
        if (const auto written = Common::ReplaceFileAtomically(DigestRecordPath(executable.fileName()).toStdString(),
                                                               digest.toStdString());
            !written) {
            throw BotDownloadException(written.Error().Message);
        }
        if (!QDir().rename(temporary, target)) {
            throw BotDownloadException("The unpacked release cannot be moved to " + target.toStdString() + ".");
        }
    } catch (...) {
        QDir(temporary).removeRecursively();
        throw;
    }
    if (progress) {
        progress(100);
    }
    co_return target + u'/' + QString::fromLatin1(ExecutableName);
}

bool BotReleaseDownloader::IsUnpackLeftover(std::string_view name)
{
    // ".VUZ-<tag>-" and the 32 hexadecimal digits of the unpack's own UUID.
    constexpr std::string_view Prefix = ".VUZ-";
    constexpr std::size_t Digits = 32;
    if (name.size() <= Prefix.size() + Digits + 1 || name.substr(0, Prefix.size()) != Prefix ||
        name[name.size() - Digits - 1] != '-') {
        return false;
    }
    const std::string_view digits = name.substr(name.size() - Digits);
    return std::all_of(digits.begin(), digits.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

QString BotReleaseDownloader::DigestRecordPath(const QString& executable)
{
    const QFileInfo info(executable);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".sha256");
}

bool BotReleaseDownloader::VerifyExecutable(const QString& executable)
{
    auto recorded =
        Common::ReadRegularFile(DigestRecordPath(executable).toStdString(), {.NoFollow = true, .MaxSize = 128});
    auto bytes =
        Common::ReadRegularFile(executable.toStdString(), {.NoFollow = false, .MaxSize = 1024ULL * 1024 * 1024});
    if (!recorded || !bytes) {
        return false;
    }
    const QString expected = QString::fromStdString(recorded.Value()).trimmed();
    return expected.size() == 64 && Sha256Hex(QByteArray::fromStdString(bytes.Value())) == expected;
}

void BotReleaseDownloader::ExtractZip(const QByteArray& bytes, const QString& folder)
{
    using Common::ExtractFailure;
    Common::ExtractOptions options;
    options.Format = Common::ArchiveFormat::Zip;
    // A release of the bot unpacks to a few hundred megabytes at the most.
    options.MaxTotalBytes = std::uint64_t{2} * 1024 * 1024 * 1024;
    options.MaxEntries = 50'000;
    const Common::ExtractResult result = Common::ExtractArchiveBytes(
        bytes.constData(), static_cast<std::size_t>(bytes.size()), QDir(folder).absolutePath().toStdString(), options);
    switch (result.Failure) {
    case ExtractFailure::None:
        return;
    case ExtractFailure::OpenFailed:
        throw BotDownloadException("The archive cannot be read: " + result.Detail);
    case ExtractFailure::Damaged:
        throw BotDownloadException("The archive is damaged: " + result.Detail);
    case ExtractFailure::UnsafeName:
    case ExtractFailure::LinkOutside:
        throw BotDownloadException("The archive holds an unsafe entry: " + result.Entry);
    case ExtractFailure::UnsupportedEntry:
        throw BotDownloadException("The archive holds an entry that is not a file: " + result.Entry);
    case ExtractFailure::TooLarge:
        throw BotDownloadException("The archive unpacks to more than a release of the bot can be, at " + result.Entry);
    case ExtractFailure::WriteFailed:
        break;
    }
    throw BotDownloadException("The entry " + result.Entry + " cannot be unpacked: " + result.Detail);
}

} // namespace Veyra::Zentrix::Services
