// SPDX-License-Identifier: GPL-3.0-or-later
#include "steam-client/bridge/SteamworksLocalApiService.h"

#include "common/core/common/Log.h"

#include <QTimeZone>

#include <algorithm>
#include <ios>
#include <stdexcept>

namespace Veyra::SteamClient::Bridge {

namespace {

// Carries an application's requests to one Client connection and turns the bridge's plain results
// into Qt types and application records. InitializeAs fills the client's interface pointers, and
// the other methods work through them. Without a connection, GetSteamId64 and both OwnsApps forms
// answer with a fallback, while calls that go through Bound throw std::logic_error. Cloud files
// are handed out as SteamRemoteFile objects that keep pointing at the same client, so the client
// must outlive them.
const QString kLocalApiTag = QStringLiteral("SteamworksLocalApiS");

// Turns an interface pointer that was never filled into an exception instead of a null
// dereference. With "utils" the text reads "The Steam client is not connected (utils missing)."
template <typename T>
T& Bound(const std::unique_ptr<T>& wrapper, const char* what)
{
    if (!wrapper)
        throw std::logic_error(std::string("The Steam client is not connected (") + what + " missing).");
    return *wrapper;
}

QString FromUtf8(const std::optional<std::string>& text)
{
    // No answer becomes a null QString and an empty answer an empty one, so isNull() still tells
    // them apart.
    return text ? QString::fromStdString(*text) : QString();
}

} // namespace

QDateTime LocalTimeOfUnixSeconds(std::int64_t seconds)
{
    constexpr std::int64_t lastSecond = 253402300799; // 9999-12-31 23:59:59 UTC
    constexpr std::int64_t firstSecond = -62135596800; // 0001-01-01 00:00:00 UTC
    // Checked before any conversion, so a time outside the range throws and never becomes a date.
    if (seconds > lastSecond || seconds < firstSecond)
        throw std::out_of_range("The file time " + std::to_string(seconds) + " is outside the years 1 to 9999.");
    const QDateTime utc = QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc());
    const QDateTime local = utc.toLocalTime();
    // Pins the result to the offset in force at that moment. In a zone one hour ahead of UTC, 0
    // becomes 1970-01-01 01:00 with a fixed +01:00, and summer and winter times each keep their
    // own offset.
    return local.toOffsetFromUtc(local.offsetFromUtc());
}

// --- SteamRemoteFile ----------------------------------------------------------------------------

SteamRemoteFile::SteamRemoteFile(Client& client, std::string name, std::int64_t size, bool exists, bool persisted,
                                 std::int32_t syncPlatforms, QDateTime timestamp)
    : client_(&client), name_(std::move(name)), size_(size), exists_(exists), persisted_(persisted),
      syncPlatforms_(syncPlatforms), timestamp_(std::move(timestamp))
{
}

std::int32_t SteamRemoteFile::Read(std::span<std::byte> buffer) const
{
    // FileRead takes a signed 32-bit length, so a 3 GiB buffer is offered as 2147483647 bytes; a
    // plain cast would turn it negative.
    const auto length = static_cast<std::int32_t>(std::min<std::size_t>(buffer.size(), INT32_MAX));
    return Bound(client_->SteamRemoteStorage, "remote storage").FileRead(name_, buffer.data(), length);
}

QByteArray SteamRemoteFile::ReadAllBytes() const
{
    // Must come before the allocation and the casts below. It also keeps the size within what a
    // single Read can ask for.
    if (size_ < 0 || size_ > INT32_MAX)
        throw std::ios_base::failure("Could not read entire file.");
    QByteArray bytes(static_cast<qsizetype>(size_), '\0');
    const std::int32_t read =
        Read(std::span<std::byte>(reinterpret_cast<std::byte*>(bytes.data()), static_cast<std::size_t>(size_)));
    // A short read counts as a failure, so callers never receive a partly filled array padded with
    // zeros. An empty file passes only if the read answers 0.
    if (read != size_)
        throw std::ios_base::failure("Could not read entire file.");
    return bytes;
}

bool SteamRemoteFile::Delete() const
{
    return Bound(client_->SteamRemoteStorage, "remote storage").FileDelete(name_);
}

// --- SteamworksLocalApiServiceImpl --------------------------------------------------------------

SteamworksLocalApiServiceImpl::SteamworksLocalApiServiceImpl(std::function<std::optional<std::string>()> steamFolder)
{
    // The resolver is process-wide. An empty function leaves the one already set in place.
    if (steamFolder)
        Steam::SetInstallPathResolver(std::move(steamFolder));
}

// Reports failure through the log and the result, never by letting the exception from
// Client::Initialize out. After false, some interface pointers may already be set, because earlier
// steps keep their results.
bool SteamworksLocalApiServiceImpl::InitializeAs(std::int64_t appId)
{
    try {
        client_.Initialize(appId);
        return true;
    } catch (const ClientInitializeException& failure) {
        QString message = QStringLiteral("Initialize fail.");
        // Only a load failure has a further reason stored in Steam, so other codes are logged
        // without one.
        if (failure.Failure == ClientInitializeException::Load)
            message += QStringLiteral(" ") + QString::fromStdString(Steam::LastLoadError());
        Veyra::Common::Log::Error(kLocalApiTag, std::current_exception(), message);
    } catch (...) {
        Veyra::Common::Log::Error(kLocalApiTag, std::current_exception(), QStringLiteral("Initialize fail."));
    }
    return false;
}

bool SteamworksLocalApiServiceImpl::Initialize()
{
    // Zero connects without choosing an app, so SteamAppId is not set by this call.
    return InitializeAs(0);
}

bool SteamworksLocalApiServiceImpl::Initialize(std::int32_t appId)
{
    return InitializeAs(appId);
}

std::uint64_t SteamworksLocalApiServiceImpl::GetSteamId64()
{
    return client_.SteamUser ? client_.SteamUser->GetSteamId() : 0;
}

bool SteamworksLocalApiServiceImpl::OwnsApps(std::uint32_t appId)
{
    return client_.SteamApps008 && client_.SteamApps008->IsSubscribedApp(appId);
}

// Filters to subscribed apps and sorts them by name. The pointers are the caller's own, so the
// updates below change the caller's records.
std::vector<SteamApp*> SteamworksLocalApiServiceImpl::OwnsApps(const std::vector<SteamApp*>& apps)
{
    if (apps.empty())
        return {};
    // Ownership cannot be asked here, so the input comes back unfiltered, unsorted and with any
    // null entries still in it.
    if (!client_.SteamApps008 || !client_.SteamApps001)
        return apps;
    std::vector<SteamApp*> owned;
    for (SteamApp* app : apps)
        if (app != nullptr && client_.SteamApps008->IsSubscribedApp(app->AppId))
            owned.push_back(app);
    // Names compare by the user's locale; apps with equal names keep their input order.
    std::stable_sort(owned.begin(), owned.end(), [](const SteamApp* a, const SteamApp* b) {
        return QString::fromStdString(a->Name).localeAwareCompare(QString::fromStdString(b->Name)) < 0;
    });
    for (SteamApp* app : owned) {
        // Written only for installed apps; otherwise the flags keep the value they came with.
        if (client_.SteamApps008->IsAppInstalled(app->AppId))
            app->StateFlags = 4;
        // A folder already known is kept, and the client is asked only when there is none.
        if (app->InstalledDir.empty())
            app->InstalledDir = client_.SteamApps008->GetAppInstallDir(app->AppId);
        const std::optional<std::string> type = client_.SteamApps001->GetAppData(app->AppId, "type");
        // Unlike the folder, the type is overwritten each time, falling back to Unknown when the
        // client has no answer.
        app->Type = type ? ParseSteamAppType(*type) : SteamAppType::Unknown;
    }
    return owned;
}

std::uint32_t SteamworksLocalApiServiceImpl::GetServerRealTime()
{
    return Bound(client_.SteamUtils, "utils").GetServerRealTime();
}

bool SteamworksLocalApiServiceImpl::IsAppInstalled(std::uint32_t appId)
{
    return Bound(client_.SteamApps008, "apps").IsAppInstalled(appId);
}

QString SteamworksLocalApiServiceImpl::GetAppInstallDir(std::uint32_t appId)
{
    return QString::fromStdString(Bound(client_.SteamApps008, "apps").GetAppInstallDir(appId));
}

QString SteamworksLocalApiServiceImpl::GetIPCountry()
{
    return FromUtf8(Bound(client_.SteamUtils, "utils").GetIPCountry());
}

QString SteamworksLocalApiServiceImpl::GetCurrentGameLanguage()
{
    return FromUtf8(Bound(client_.SteamApps008, "apps").GetCurrentGameLanguage());
}

void SteamworksLocalApiServiceImpl::AddUserStatsReceivedCallback(std::function<void(const IUserStatsReceived&)> handler)
{
    // Each call registers a separate callback that is never removed, so adding the same handler
    // twice runs it twice per message. Handlers run inside Client::RunCallbacks, and whatever they
    // capture must stay valid as long as the client can dispatch.
    client_.CreateAndRegisterCallback(UserStatsReceivedId)
        .AddHandler([handler = std::move(handler)](const UserStatsPayload& payload) {
            handler(IUserStatsReceived{payload.GameId, payload.Result});
        });
}

void SteamworksLocalApiServiceImpl::AddUserStatsStoredCallback(
    std::function<void(std::uint64_t gameId, std::int32_t result)> handler)
{
    client_.CreateAndRegisterCallback(UserStatsStoredId)
        .AddHandler([handler = std::move(handler)](const UserStatsPayload& payload) {
            handler(payload.GameId, payload.Result);
        });
}

bool SteamworksLocalApiServiceImpl::RequestCurrentStats()
{
    return Bound(client_.SteamUserStats, "user stats").RequestCurrentStats();
}

bool SteamworksLocalApiServiceImpl::ResetAllStats(bool achievementsToo)
{
    return Bound(client_.SteamUserStats, "user stats").ResetAllStats(achievementsToo);
}

bool SteamworksLocalApiServiceImpl::StoreStats()
{
    return Bound(client_.SteamUserStats, "user stats").StoreStats();
}

std::vector<SteamRemoteFile> SteamworksLocalApiServiceImpl::GetCloudArchiveFiles()
{
    const SteamRemoteStorage012& storage = Bound(client_.SteamRemoteStorage, "remote storage");
    const std::int32_t count = storage.GetFileCount();
    std::vector<SteamRemoteFile> files;
    // A negative count is reserved as 0, since casting -1 to size_t would request an impossible
    // capacity. The loop then runs zero times and the list is empty.
    files.reserve(static_cast<std::size_t>(std::max(count, 0)));
    for (std::int32_t index = 0; index < count; ++index) {
        std::int32_t size = 0;
        // An index without a name still yields an entry, with an empty name, so the list keeps one
        // entry per index.
        const std::string name = storage.GetFileNameAndSize(index, size).value_or(std::string());
        // The details are a snapshot taken now; later changes in the cloud storage do not reach
        // these objects.
        files.emplace_back(client_, name, static_cast<std::int64_t>(size), storage.FileExists(name),
                           storage.FilePersisted(name), storage.GetSyncPlatforms(name),
                           LocalTimeOfUnixSeconds(storage.GetFileTimestamp(name)));
    }
    return files;
}

bool SteamworksLocalApiServiceImpl::FileDelete(const std::string& name)
{
    return Bound(client_.SteamRemoteStorage, "remote storage").FileDelete(name);
}

} // namespace Veyra::SteamClient::Bridge
