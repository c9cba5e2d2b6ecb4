// SPDX-License-Identifier: GPL-3.0-or-later
// Downloads a release of the card-farming bot program: reads the latest-release document, takes
// the archive of the wanted runtime ("ASF-linux-x64.zip" or "ASF-linux-arm64.zip") with the size
// the release declares for it and the SHA-256 digest it publishes (the asset's "digest" member, or
// a "SHA256SUMS" asset), refuses an archive of another size or digest, unpacks it into a
// temporary folder refusing absolute paths, ".." and links that leave the folder, marks the executable executable,
// records the executable's own digest beside it (for the check before each start), moves the folder into place as
// "VUZ-<tag>" and only then hands back the executable's path. Any failure leaves no partial
// folder behind and changes no setting. Only https addresses are fetched.
//
// Runs on the thread that awaits it.
#pragma once

#include "common/core/http/HttpClient.h"

#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string_view>

namespace Veyra::Zentrix::Services {

class BotDownloadException : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct BotDownloadOptions {
    QUrl LatestReleaseUrl;
    QString UserAgent;
    // Tests only: plain http to 127.0.0.1 is accepted as well.
    bool AllowLoopbackHttpForTesting = false;
};

class BotReleaseDownloader
{
public:
    static constexpr const char* ExecutableName = "ArchiSteamFarm";

    BotReleaseDownloader(std::shared_ptr<Common::HttpClient> client, QString dataDirectory, BotDownloadOptions options);

    // The path of the unpacked executable; empty when the release lists no assets at all.
    // BotDownloadException (or the HTTP stack's failure) otherwise. Progress gets 0..99 while
    // the archive arrives, then 100.
    QCoro::Task<QString> DownloadAsync(QString runtimeId, std::function<void(int)> progress = {},
                                       Common::CancellationToken token = {});

    // True when the executable's bytes still have the SHA-256 recorded when a verified release
    // was unpacked beside it; false for an executable this program did not unpack, or a changed
    // one. This is the check made before each start when the setting asks for it.
    static bool VerifyExecutable(const QString& executable);
    // The file beside the executable that holds its recorded digest.
    static QString DigestRecordPath(const QString& executable);

    // Unpacks a zip held in memory into an existing empty folder; refuses unsafe entries.
    static void ExtractZip(const QByteArray& archive, const QString& folder);
    // Upper-case hexadecimal SHA-256.
    static QString Sha256Hex(const QByteArray& bytes);
    // Whether a name in the data folder is that of an unpack's own folder (".VUZ-<tag>-<uuid>").
    static bool IsUnpackLeftover(std::string_view name);

private:
    void CheckAddress(const QUrl& url) const;
    QCoro::Task<QByteArray> Fetch(QUrl url, std::function<void(int)> progress, Common::CancellationToken token);

    std::shared_ptr<Common::HttpClient> client_;
    QString dataDirectory_;
    BotDownloadOptions options_;
};

} // namespace Veyra::Zentrix::Services
