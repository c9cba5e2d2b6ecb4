// SPDX-License-Identifier: GPL-3.0-or-later
#include "web-service/client/RequestCacheRepository.h"

#include "common/base/fileformat/FileFormat.h"
#include "common/base/system/DateTime.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThreadPool>

#include <algorithm>
#include <set>
#include <span>

namespace Veyra::Zentrix::WebService {
namespace {

using namespace Veyra::Common;

// Stores HTTP response bodies as files named by their content hash and keeps one database row per
// request key pointing at them. SaveAsync writes the body file first and the row second, then now
// and then runs TrimAsync; FetchAsync recomputes the key from the request, looks up the row and
// reads the file it names. Several rows may share one body, so files are not deleted with a row
// but swept afterwards, once no kept row names them. Usage times come from the injected clock and
// decide what is evicted first.
constexpr const char* CacheFileName = "cache.dbf";
// Stands for a missing Referer in the key (any fixed text, the same for every request).
constexpr const char* NoReferer = "(no referer)";

// Equal with bit 5 cleared, as the text signatures are compared.
bool StartsWithFolded(const QByteArray& body, std::string_view signature)
{
    if (static_cast<std::size_t>(body.size()) < signature.size())
        return false;
    for (std::size_t i = 0; i < signature.size(); ++i) {
        // Clearing bit 5 folds letter case: 'h' (0x68) and 'H' (0x48) both become 0x48. It also
        // folds pairs that are not letters, which BodyType's "{" test is affected by.
        const auto a = static_cast<unsigned char>(body[static_cast<qsizetype>(i)]) & ~0x20u;
        const auto b = static_cast<unsigned char>(signature[i]) & ~0x20u;
        if (a != b)
            return false;
    }
    return true;
}

// Saves and fetches both take the address from here. It goes into the key and is compared again
// with the row, so the two sides must build it in the same way or no lookup matches.
QString AddressText(const HttpRequestMessage& request)
{
    return ImageHttpRequestMessage::GetOriginalRequestUri(request, QStringLiteral("/"));
}

std::int64_t SystemTicks()
{
    return DateTime::UtcNow().Ticks();
}

} // namespace

// An empty clock is replaced at once, because calling an empty std::function throws and now_ is
// called without a check.
RequestCacheRepository::RequestCacheRepository(QString cacheDirectory, Clock now)
    : cacheDirectory_(std::move(cacheDirectory)), now_(now ? std::move(now) : Clock(SystemTicks))
{
}

QCoro::Task<SQLiteConnection> RequestCacheRepository::GetDbConnection()
{
    return OpenCache(cacheDirectory_);
}

// Static and given its directory by value, so that it can run for a detached update after the
// repository is gone; a reference parameter could dangle once the coroutine suspends.
QCoro::Task<SQLiteConnection> RequestCacheRepository::OpenCache(QString cacheDirectory)
{
    QDir().mkpath(cacheDirectory);
    SQLiteConnection connection =
        Repository<>::GetConnection(QDir(cacheDirectory).filePath(QString::fromLatin1(CacheFileName)));
    auto prepare = Repository<>::GetDbConnection<RequestCache>(connection);
    co_await std::move(prepare);
    co_return connection;
}

// Joins the identifying parts in a fixed order, a CRLF after each, and hashes the result. Any
// change to the order, the separators or the fixed texts changes every key, and rows already
// stored are then no longer found.
QString RequestCacheRepository::UniqueKeyForRequest(const QString& requestUri, const HttpRequestMessage& request)
{
    static const QByteArray crlf = QByteArrayLiteral("\r\n");
    QByteArray text;
    text += requestUri.toUtf8() + crlf;
    text += request.Method + crlf;
    // Each value is followed by '|', the last one too: "text/html" and "image/png" give
    // "text/html|image/png|". The same values in another order make another key.
    for (const auto& value : request.Headers.Values("Accept"))
        text += value + '|';
    text += crlf;
    text += QByteArrayLiteral("gzip|deflate|br") + crlf;
    const auto referer = request.Headers.Value("Referer");
    text += (referer ? *referer : QByteArray(NoReferer)) + crlf;
    for (const auto& value : request.Headers.Values("User-Agent"))
        text += value + '|';
    text += crlf;
    // Requests with different credentials get different keys, so one account's body is not
    // answered to another. "Bearer abc" adds "abcBearer"; without the header no line is added at
    // all.
    if (const auto authorization = request.Headers.Value("Authorization")) {
        // "<scheme> <parameter>" becomes the parameter followed by the scheme.
        const QByteArray trimmed = authorization->trimmed();
        const qsizetype space = trimmed.indexOf(' ');
        const QByteArray scheme = space < 0 ? trimmed : trimmed.left(space);
        const QByteArray parameter = space < 0 ? QByteArray() : trimmed.mid(space + 1).trimmed();
        text += parameter + scheme + crlf;
    }
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha384).toHex().toUpper());
}

// The tests run from the image check down to the ".bin" fallback and the first match wins. The
// text signatures must start at byte 0: a body with a space before "<html" ends as ".bin".
std::pair<QString, QString> RequestCacheRepository::BodyType(const QByteArray& body)
{
    const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(body.constData()),
                                           static_cast<std::size_t>(body.size()));
    if (const auto image = FileFormat::IsImage(bytes))
        return {QString::fromLatin1(ImageFormatEnumExtensions::GetExtension(*image)), QStringLiteral("Images")};
    static constexpr char SQLiteHeader[] = "SQLite format 3";
    // The QByteArray made from the literal stops at its terminator and so covers 15 bytes. The
    // sixteenth byte of the header, a zero, is tested separately, after the size check that makes
    // body[15] readable.
    if (body.size() >= 16 && body.startsWith(QByteArray(SQLiteHeader)) && body[15] == '\0')
        return {QStringLiteral(".sqlite"), QStringLiteral("Binaries")};
    for (const auto* html : {"<html", "<body", "<!DOCTYPE"})
        if (StartsWithFolded(body, html))
            return {QStringLiteral(".html"), QStringLiteral("Binaries")};
    if (StartsWithFolded(body, "<?xml"))
        return {QStringLiteral(".xml"), QStringLiteral("Binaries")};
    // With bit 5 cleared '{' (0x7B) equals '[' (0x5B), so a body that starts with a JSON array
    // gets ".json" as well.
    if (StartsWithFolded(body, "{"))
        return {QStringLiteral(".json"), QStringLiteral("Binaries")};
    return {QStringLiteral(".bin"), QStringLiteral("Binaries")};
}

// Returns without an error when there is nothing to store, the write fails or the call is
// cancelled; in these cases no row is written.
QCoro::Task<void> RequestCacheRepository::SaveAsync(HttpRequestPtr request, HttpResponsePtr response, QString,
                                                    CancellationToken cancellation)
{
    if (!request || !response || !response->IsSuccessStatusCode())
        co_return;
    if (request->Headers.Contains("App-SKey") || request->Headers.Contains("App-SKey-Hex"))
        co_return;
    const QByteArray body = response->Content;
    if (body.isEmpty())
        co_return;

    const QString address = AddressText(*request);
    const auto [extension, kind] = BodyType(body);
    // The hash is taken over the body alone, so equal bodies from different requests end in one
    // file, while each request keeps its own row.
    const QString hash =
        QString::fromLatin1(QCryptographicHash::hash(body, QCryptographicHash::Sha384).toHex().toUpper());
    // A JSON body whose hash starts with AB12 goes to "Http/Binaries/AB/12/AB12....json". The path
    // is stored relative to the cache directory, and TrimAsync relies on the "Http/" prefix.
    const QString relative =
        QStringLiteral("Http/%1/%2/%3/%4%5").arg(kind, hash.left(2), hash.mid(2, 2), hash, extension);
    const QString path = QDir(cacheDirectory_).filePath(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());

    const QFileInfo existing(path);
    bool write = true;
    if (existing.exists()) {
        // The name already stands for the content, so a regular file of the same size is taken as
        // this body and not written again. Anything else at that path is removed and replaced.
        if (existing.isFile() && !existing.isSymLink() && existing.size() == body.size())
            write = false;
        else
            QFile::remove(path);
    }
    if (write) {
        // QSaveFile writes to a temporary file and renames it on commit, so a half-written body
        // does not appear under the final name.
        QSaveFile file(path);
        const bool written = file.open(QIODevice::WriteOnly) && file.write(body) == body.size() && file.commit();
        if (cancellation.IsCancellationRequested()) {
            QFile::remove(path);
            co_return;
        }
        if (!written)
            co_return;
    }
    if (cancellation.IsCancellationRequested())
        co_return;

    // The row comes last, after its body is in place. If the work stops in between, only a file
    // without a row remains, which TrimAsync sweeps up.
    RequestCache row;
    row.Id = UniqueKeyForRequest(address, *request);
    row.HttpMethod = QString::fromLatin1(request->Method);
    row.RequestUri = address;
    row.RelativePath = relative;
    row.UsageTime = now_();
    auto store = InsertOrUpdateAsync(row, cancellation);
    co_await std::move(store);
    // fetch_add returns the count before this save: 0 trims, 1 to 99 do not, 100 trims again.
    // Saves that returned earlier are not counted.
    if (saves_.fetch_add(1) % TrimEverySaves == 0) {
        auto trim = TrimAsync(MaxAgeTicks, MaxTotalBytes, cancellation);
        co_await std::move(trim);
    }
}

QCoro::Task<int> RequestCacheRepository::TrimAsync(std::int64_t maxAgeTicks, std::int64_t maxTotalBytes,
                                                   CancellationToken cancellation)
{
    auto query = QueryAsync({}, cancellation);
    std::vector<RequestCache> rows = co_await std::move(query);
    // Newest first, so the byte budget goes to the most recently used bodies.
    std::sort(rows.begin(), rows.end(),
              [](const RequestCache& a, const RequestCache& b) { return a.UsageTime > b.UsageTime; });
    const std::int64_t now = now_();
    const QDir root(cacheDirectory_);
    std::set<QString> kept;
    std::int64_t total = 0;
    int removed = 0;
    for (const RequestCache& row : rows) {
        // A row exactly maxAgeTicks old is still kept. A row whose path lies outside "Http/" is
        // dropped without looking at its file.
        bool keep = now - row.UsageTime <= maxAgeTicks && row.RelativePath.startsWith(QLatin1String("Http/"));
        // A body already in kept has been counted, so further rows that share it stay without
        // using more of the budget.
        if (keep && !kept.contains(row.RelativePath)) {
            const QFileInfo body(root.filePath(row.RelativePath));
            const std::int64_t size = body.isFile() ? body.size() : 0;
            // A missing file drops its row. A body that does not fit does not end the pass: with a
            // limit of 100 and sizes 60, 50 and 30, the first is kept, the second would make 110
            // and goes, the third makes 90 and stays.
            keep = body.isFile() && total + size <= maxTotalBytes;
            if (keep) {
                total += size;
                kept.insert(row.RelativePath);
            }
        }
        if (!keep) {
            auto erase = DeleteAsync(row.Id, cancellation);
            co_await std::move(erase);
            ++removed;
        }
    }
    // Bodies that no row names any more: evicted ones, and those of saves whose row was never
    // written.
    QDirIterator files(root.filePath(QStringLiteral("Http")), QDir::Files | QDir::Hidden | QDir::System,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        // The path is made relative to the cache directory to have the same form as RelativePath
        // in the rows; comparing absolute paths would match nothing and delete every body.
        if (!kept.contains(root.relativeFilePath(path))) {
            QFile::remove(path);
        }
    }
    co_return removed;
}

// A null response means a miss, whether the row is absent, the call was cancelled or the file
// cannot be opened.
QCoro::Task<HttpResponsePtr> RequestCacheRepository::FetchAsync(HttpRequestPtr request, QString,
                                                                CancellationToken cancellation)
{
    if (!request)
        co_return HttpResponsePtr();
    const QString address = AddressText(*request);
    const QString id = UniqueKeyForRequest(address, *request);
    const QString method = QString::fromLatin1(request->Method);
    auto find = FindAsync(id, cancellation);
    const std::optional<RequestCache> row = co_await std::move(find);
    // The key covers method and address already; comparing the stored columns as well means a row
    // is not answered on its hash alone.
    if (cancellation.IsCancellationRequested() || !row || row->HttpMethod != method || row->RequestUri != address)
        co_return HttpResponsePtr();

    // Touch the row without waiting (and without this object, which may be gone by then); a
    // failing update changes nothing here.
    [](QString directory, std::int64_t ticks, QString rowId) -> QCoro::Task<> {
        // Nobody awaits this task, so a failure must end here. The lambda captures nothing because
        // captures live in the temporary lambda object, which is gone after the statement, while
        // parameters live in the coroutine's frame.
        try {
            auto touch = UpdateUsageTime(std::move(directory), ticks, std::move(rowId), {});
            co_await std::move(touch);
        } catch (...) {
        }
    }(cacheDirectory_, now_(), row->Id);

    const QString path = QDir(cacheDirectory_).filePath(row->RelativePath);
    const QFileInfo info(path);
    if (!info.isFile() || info.isSymLink())
        co_return HttpResponsePtr();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        co_return HttpResponsePtr();
    // The row holds no status or headers, so a hit is rebuilt as a plain 200 with the body only.
    auto response = std::make_shared<HttpResponseMessage>();
    response->StatusCode = 200;
    response->ReasonPhrase = QByteArrayLiteral("OK");
    response->Content = file.readAll();
    response->HasContent = true;
    response->RequestUri = request->RequestUri;
    co_return response;
}

QCoro::Task<int> RequestCacheRepository::UpdateUsageTimeByIdAsync(QString id, CancellationToken cancellation)
{
    return UpdateUsageTime(cacheDirectory_, now_(), std::move(id), cancellation);
}

QCoro::Task<int> RequestCacheRepository::UpdateUsageTime(QString cacheDirectory, std::int64_t ticks, QString id,
                                                         CancellationToken cancellation)
{
    auto open = OpenCache(cacheDirectory);
    SQLiteConnection connection = co_await std::move(open);
    // An update rather than an insert: if the row was evicted in the meantime, the statement
    // matches nothing and does not bring it back.
    auto update = RetryOnConnection(
        connection,
        [id, ticks](SQLiteDatabase& db) {
            // The bracketed names repeat SQLiteTableName, ColumnName_UsageTime and ColumnName_Id
            // of RequestCache and must change with them. The values bind in order, ticks first and
            // id second.
            return db.Execute("update [BA35C8FA] set [0786D029] = ? where [5151BA72] = ?",
                              {SQLiteValue(ticks), SQLiteValue(id)});
        },
        cancellation);
    co_return co_await std::move(update);
}

} // namespace Veyra::Zentrix::WebService
