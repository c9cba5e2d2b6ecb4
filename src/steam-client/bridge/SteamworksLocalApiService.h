// SPDX-License-Identifier: GPL-3.0-or-later
// The running Steam client's local functions for one process, over the bridge's Client: the
// signed-in user, ownership and install state, stats and achievements with their callbacks, and
// the bound app's cloud files. The service never polls: callers that wait for a reply register a
// handler, make the request and call SteamClient().RunCallbacks(false) until the handler ran;
// handlers run on that caller's thread. No locks: one flow at a time uses it (the connect service
// under its client semaphore, a per-app child from its window).
#pragma once

#include "steam-client/bridge/SteamNative.h"
#include "steam-client/formats/SteamApp.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Veyra::SteamClient::Bridge {

class ISteamworksLocalApiService;

// One cloud file of the bound app, as listed; a snapshot.
class SteamRemoteFile
{
public:
    SteamRemoteFile(Client& client, std::string name, std::int64_t size, bool exists, bool persisted,
                    std::int32_t syncPlatforms, QDateTime timestamp);

    const std::string& Name() const noexcept { return name_; }
    std::int64_t Size() const noexcept { return size_; }
    bool Exists() const noexcept { return exists_; }
    bool Persisted() const noexcept { return persisted_; }
    std::int32_t SyncPlatforms() const noexcept { return syncPlatforms_; }
    // Local time with the zone's offset at that instant.
    const QDateTime& Timestamp() const noexcept { return timestamp_; }

    // Reads into the buffer, at most its length; the bytes Steam delivered.
    std::int32_t Read(std::span<std::byte> buffer) const;
    // The whole file; std::ios_base::failure "Could not read entire file." on a short read.
    QByteArray ReadAllBytes() const;
    bool Delete() const;

private:
    Client* client_;
    std::string name_;
    std::int64_t size_;
    bool exists_;
    bool persisted_;
    std::int32_t syncPlatforms_;
    QDateTime timestamp_;
};

class ISteamworksLocalApiService
{
public:
    virtual ~ISteamworksLocalApiService() = default;

    struct IUserStatsReceived {
        std::uint64_t GameId = 0;
        std::int32_t Result = 0; // 1 is success
    };

    // Binds without an app id / as that app. False (and logged) on any failure; never throws.
    virtual bool Initialize() = 0;
    virtual bool Initialize(std::int32_t appId) = 0;
    // 0 when the user interface is missing.
    virtual std::uint64_t GetSteamId64() = 0;
    // False when the apps interface is missing.
    virtual bool OwnsApps(std::uint32_t appId) = 0;
    // The owned apps of the list sorted by name, each updated in place (install state, folder,
    // type). An empty list gives a new empty list; a client not bound gives the list unchanged.
    virtual std::vector<SteamApp*> OwnsApps(const std::vector<SteamApp*>& apps) = 0;
    virtual std::uint32_t GetServerRealTime() = 0;
    virtual bool IsAppInstalled(std::uint32_t appId) = 0;
    virtual QString GetAppInstallDir(std::uint32_t appId) = 0;
    virtual QString GetIPCountry() = 0;
    virtual QString GetCurrentGameLanguage() = 0;
    virtual void AddUserStatsReceivedCallback(std::function<void(const IUserStatsReceived&)> handler) = 0;
    virtual void AddUserStatsStoredCallback(std::function<void(std::uint64_t gameId, std::int32_t result)> handler) = 0;
    virtual bool RequestCurrentStats() = 0;
    virtual bool ResetAllStats(bool achievementsToo) = 0;
    virtual bool StoreStats() = 0;
    virtual std::vector<SteamRemoteFile> GetCloudArchiveFiles() = 0;
    virtual bool FileDelete(const std::string& name) = 0;

    // The one native client of the service.
    virtual Client& SteamClient() = 0;
};

class SteamworksLocalApiServiceImpl final : public ISteamworksLocalApiService
{
public:
    // The Steam folder the bridge loads the library from (the installation service's folder);
    // none leaves the bridge's own lookup (Steam's registry.vdf).
    explicit SteamworksLocalApiServiceImpl(std::function<std::optional<std::string>()> steamFolder = {});

    bool Initialize() override;
    bool Initialize(std::int32_t appId) override;
    std::uint64_t GetSteamId64() override;
    bool OwnsApps(std::uint32_t appId) override;
    std::vector<SteamApp*> OwnsApps(const std::vector<SteamApp*>& apps) override;
    std::uint32_t GetServerRealTime() override;
    bool IsAppInstalled(std::uint32_t appId) override;
    QString GetAppInstallDir(std::uint32_t appId) override;
    QString GetIPCountry() override;
    QString GetCurrentGameLanguage() override;
    void AddUserStatsReceivedCallback(std::function<void(const IUserStatsReceived&)> handler) override;
    void AddUserStatsStoredCallback(std::function<void(std::uint64_t gameId, std::int32_t result)> handler) override;
    bool RequestCurrentStats() override;
    bool ResetAllStats(bool achievementsToo) override;
    bool StoreStats() override;
    std::vector<SteamRemoteFile> GetCloudArchiveFiles() override;
    bool FileDelete(const std::string& name) override;
    Client& SteamClient() override { return client_; }

private:
    bool InitializeAs(std::int64_t appId);

    Client client_;
};

// The local date-time of Unix seconds with the zone's offset at that instant; std::out_of_range
// beyond the year 9999.
QDateTime LocalTimeOfUnixSeconds(std::int64_t seconds);

} // namespace Veyra::SteamClient::Bridge
