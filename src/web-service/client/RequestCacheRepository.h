// SPDX-License-Identifier: GPL-3.0-or-later
// The local cache of HTTP response bodies behind the caching handlers (NetCache): each successful
// body is written once under the cache directory as "Http/<Images|Binaries>/<2>/<2>/<SHA-384><ext>",
// named by the hash of its content, and a row of "cache.dbf" maps the request's key to that file.
//
// The key is the SHA-384 of what identifies a request: its address text, method, Accept values,
// a fixed Accept-Encoding, Referer, User-Agent values and the Authorization credentials. Encrypted
// exchanges with the web service ("App-SKey", "App-SKey-Hex") and unsuccessful responses are never
// cached. A fetch answers a 200 response with the stored body, or nothing. Entries not used for
// MaxAge are evicted, and the least recently used ones while the bodies take more than
// MaxTotalBytes (at the first save of a process and every TrimEverySaves saves after it).
//
// Threads: saves and fetches come from any thread of the HTTP pipeline; database work runs on the
// cache file's worker thread, file work on the calling thread.
#pragma once

#include <atomic>

#include "common/core/mvvm/RequestCache.h"
#include "common/core/sqlite/Repository.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <string_view>
#include <tuple>

namespace Veyra::Zentrix::WebService {

struct RequestCache : Common::IEntity<QString> {
    static constexpr std::string_view ColumnName_Id = "5151BA72";
    static constexpr std::string_view ColumnName_UsageTime = "0786D029";

    QString Id;
    QString RequestUri;
    QString RelativePath;
    QString HttpMethod;
    // Ticks (100 ns since the year 1, UTC) of the row's creation or last use.
    std::int64_t UsageTime = 0;

    static constexpr std::string_view SQLiteTableName = "BA35C8FA";
    static constexpr auto SQLiteColumns = std::make_tuple(
        Common::SQLiteColumn(ColumnName_Id, &RequestCache::Id, Common::SQLitePrimaryKey, Common::SQLiteNotNull),
        Common::SQLiteColumn("RequestUri", &RequestCache::RequestUri),
        Common::SQLiteColumn("RelativePath", &RequestCache::RelativePath),
        Common::SQLiteColumn("HttpMethod", &RequestCache::HttpMethod),
        Common::SQLiteColumn(ColumnName_UsageTime, &RequestCache::UsageTime));
};

class IRequestCacheRepository : public Common::IRequestCache
{
public:
    virtual QCoro::Task<int> UpdateUsageTimeByIdAsync(QString id, Common::CancellationToken cancellation) = 0;
};

class RequestCacheRepository final : public IRequestCacheRepository, public Common::Repository<RequestCache, QString>
{
public:
    using Clock = std::function<std::int64_t()>; // UTC ticks
    // `cacheDirectory` holds "cache.dbf" and the "Http" folder; `now` defaults to the system clock.
    explicit RequestCacheRepository(QString cacheDirectory, Clock now = {});

    QCoro::Task<void> SaveAsync(Common::HttpRequestPtr request, Common::HttpResponsePtr response, QString key,
                                Common::CancellationToken cancellation) override;
    QCoro::Task<Common::HttpResponsePtr> FetchAsync(Common::HttpRequestPtr request, QString key,
                                                    Common::CancellationToken cancellation) override;
    QCoro::Task<int> UpdateUsageTimeByIdAsync(QString id, Common::CancellationToken cancellation) override;

    // The limits of the cache.
    static constexpr std::int64_t MaxAgeTicks = 30LL * 24 * 3600 * 10'000'000; // 30 days
    static constexpr std::int64_t MaxTotalBytes = 512LL * 1024 * 1024;
    static constexpr int TrimEverySaves = 100;

    // Removes the rows older than `maxAgeTicks` and, newest first, those whose bodies no longer
    // fit in `maxTotalBytes` (a body shared by several rows counts once), then every body file
    // that no remaining row names. Returns the number of rows removed.
    QCoro::Task<int> TrimAsync(std::int64_t maxAgeTicks = MaxAgeTicks, std::int64_t maxTotalBytes = MaxTotalBytes,
                               Common::CancellationToken cancellation = {});

    // The request's key: 96 upper-case hexadecimal digits.
    static QString UniqueKeyForRequest(const QString& requestUri, const Common::HttpRequestMessage& request);
    // The extension and kind folder ("Images" or "Binaries") of a body, from its first bytes.
    static std::pair<QString, QString> BodyType(const QByteArray& body);

protected:
    QCoro::Task<Common::SQLiteConnection> GetDbConnection() override;

private:
    static QCoro::Task<Common::SQLiteConnection> OpenCache(QString cacheDirectory);
    static QCoro::Task<int> UpdateUsageTime(QString cacheDirectory, std::int64_t ticks, QString id,
                                            Common::CancellationToken cancellation);

    QString cacheDirectory_;
    Clock now_;
    std::atomic_int saves_{0};
};

} // namespace Veyra::Zentrix::WebService
