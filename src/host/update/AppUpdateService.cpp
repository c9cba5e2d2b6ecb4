// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/update/AppUpdateService.h"

#include "host/update/PartialDownload.h"
#include "host/update/UpdateSwitch.h"

#include "common/core/common/IOPath.h"
#include "common/core/common/Log.h"
#include "common/core/common/PropertyValue.h"
#include "common/core/common/TaskCompletionSource.h"
#include "common/core/common/TaskExtensions.h"
#include "ui-kit/texts/Strings.h"
#include "web-service/models/ResponseStrings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

#include <cmath>
#include <utility>

namespace Veyra::Zentrix::Client::Update {

using Resources::Strings;
using WebService::AppVersionDTO;

namespace {

const QString Tag = QStringLiteral("AppUpdateS");

// A key without a translation is shown as the key itself, so a missing string never leaves a
// message empty.
QString Text(QStringView key)
{
    return Strings::GetString(key).value_or(key.toString());
}

// A percentage rounded to two places (ties to even), as the progress texts show it.
double Rounded(float value)
{
    // Scaling by 100 before rounding keeps two decimals: 0.125 becomes 12.5, then 12, and gives
    // 0.12, while 0.375 becomes 37.5, then 38, and gives 0.38.
    return std::nearbyint(static_cast<double>(value) * 100.0) / 100.0;
}

// The returned text must stay spelled like the enumerator, trailing underscore included, because
// Fail puts it into the address of the page it opens.
const char* MemberName(ApplicationUpdateFailCode code)
{
    switch (code) {
    case ApplicationUpdateFailCode::DownloadUpdateFail:
        return "DownloadUpdateFail";
    case ApplicationUpdateFailCode::UpdatePackVerificationFail:
        return "UpdatePackVerificationFail";
    case ApplicationUpdateFailCode::UpdatePackCacheHashInvalidDeleteFileFail_:
        return "UpdatePackCacheHashInvalidDeleteFileFail_";
    case ApplicationUpdateFailCode::UpdateEnumOutOfRange:
        return "UpdateEnumOutOfRange";
    case ApplicationUpdateFailCode::UpdateUnpackFail:
        return "UpdateUnpackFail";
    }
    // Reached only for a value outside the enumerators, for example one cast from an integer; the
    // page address then ends right after the equals sign.
    return "";
}

} // namespace

// Accepts https with any non-empty host. Plain http passes only for the numeric loopback address,
// so a server on the same machine works, while the name "localhost" is refused. An empty or
// relative address has no scheme and is refused too.
bool IsSecureUpdateAddress(const QUrl& address)
{
    const QString scheme = address.scheme().toLower();
    if (scheme == QLatin1String("https")) {
        return !address.host().isEmpty();
    }
    return scheme == QLatin1String("http") && address.host() == QLatin1String("127.0.0.1");
}

AppUpdateServiceBaseImpl::AppUpdateServiceBaseImpl(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options))
{
}

// An executor given in the options takes the place of Qt's global thread pool. The work may run on
// another thread, so callers capture copies of what they need and post progress back instead of
// touching this object directly.
void AppUpdateServiceBaseImpl::RunInBackground(std::function<void()> work)
{
    if (options_.RunInBackground) {
        options_.RunInBackground(std::move(work));
    } else {
        QThreadPool::globalInstance()->start(std::move(work));
    }
}

void AppUpdateServiceBaseImpl::ShowToast(Common::ToastIcon icon, const QString& text)
{
    if (options_.Toast) {
        options_.Toast->Show(icon, text);
    }
}

QString AppUpdateServiceBaseImpl::NewVersionInfoTitle() const
{
    const QString version =
        newVersionInfo_ ? QString::fromStdString(newVersionInfo_->Version.value_or(std::string())) : QString();
    return Strings::Format(u"NewVersionUpdateTitle__", version, QStringLiteral("Zentra Dadodev"));
}

QString AppUpdateServiceBaseImpl::NewVersionInfoDesc() const
{
    return newVersionInfo_ ? QString::fromStdString(ReleaseNoteLines(newVersionInfo_->ReleaseNote)) : QString();
}

// The new version goes beside the running one, not over it: with a program folder ending in
// "apps/lumora-1.2.0", version 1.3.0 gets "apps/lumora-1.3.0". ReportFailedSwitch strips the same
// "lumora-" prefix to get the version back, so the two must change together.
QString AppUpdateServiceBaseImpl::InstallFolder(const AppVersionDTO& version) const
{
    QDir parent(options_.ProgramFolder);
    parent.cdUp();
    return parent.filePath(QStringLiteral("lumora-") + QString::fromStdString(version.Version.value_or(std::string())));
}

// Creates the folder when it is missing. The clean-up methods build the same path themselves, so
// that looking for leftovers does not create an empty folder.
QString AppUpdateServiceBaseImpl::GetPackCacheDirPath() const
{
    const QString folder = QDir(options_.CacheDirectory).filePath(QStringLiteral("UpgradePackages"));
    QDir().mkpath(folder);
    return folder;
}

QString AppUpdateServiceBaseImpl::PackagePath(const AppVersionDTO& version) const
{
    return QDir(GetPackCacheDirPath()).filePath(QString::fromStdString(GetPackName(version)));
}

// Clears what earlier runs left: a switch that failed, half-made unpacks beside the program
// folder, and partial downloads that can no longer be of use.
void AppUpdateServiceBaseImpl::RemoveStaleDownloads()
{
    ReportFailedSwitch();
    // Unpacks that an earlier run was killed in the middle of.
    if (!options_.ProgramFolder.isEmpty()) {
        QDir parent(options_.ProgramFolder);
        if (parent.cdUp()) {
            RemoveLeftoverUnpacks(QFile::encodeName(parent.absolutePath()).toStdString());
        }
    }
    const QString folder = QDir(options_.CacheDirectory).filePath(QStringLiteral("UpgradePackages"));
    if (!QFileInfo(folder).isDir()) {
        return;
    }
    const std::string own = options_.OwnVersion.toStdString();
    // The callback returns true for a partial download that stays. No offer is consulted here, so
    // the version decides: when 1.2.0 runs, bytes of 1.3.0 stay and bytes of 1.2.0 go. A version
    // that cannot be parsed, or a record without a validator to continue with, goes as well.
    PartialDownload::Clean(folder, [&own](const QString&, const PartialDownload& record) {
        const auto version = ParseDottedVersion(record.Version.toStdString());
        const auto ownVersion = ParseDottedVersion(own);
        return !record.Validator.isEmpty() && version && ownVersion && *version > *ownVersion;
    });
}

// Narrows the partial downloads down to the one that belongs to the offered package. Without a
// version, or with one for another machine, no entry is chosen and every partial download is
// removed.
void AppUpdateServiceBaseImpl::KeepPartialDownloadOf(const std::optional<AppVersionDTO>& version)
{
    const QString folder = QDir(options_.CacheDirectory).filePath(QStringLiteral("UpgradePackages"));
    // A check while a download runs leaves its file alone; the download's end cleans up.
    if (isDownloading_ || !QFileInfo(folder).isDir()) {
        return;
    }
    std::optional<WebService::AppVersionDTODownload> entry;
    std::optional<ExpectedDigest> digest;
    QString partial;
    if (version && IsForThisMachine(*version, options_.Architecture)) {
        // Channel, entry and digest are chosen just as DownloadAndInstallAsync chooses them. If
        // the two differed, bytes that the next download could continue would be deleted here.
        entry = ChooseDownload(*version,
                               options_.UpdateChannel ? options_.UpdateChannel() : WebService::UpdateChannelType::Auto);
        if (entry) {
            digest = ChooseDigest(entry->SHA256.value_or(std::string()), entry->SHA384.value_or(std::string()));
        }
        // The suffix has to equal the one DownloadAndInstallAsync gives its temporary file, as the
        // paths are compared as text.
        partial = PackagePath(*version) + QStringLiteral(".download_cache");
    }
    PartialDownload::Clean(folder, [&](const QString& path, const PartialDownload& record) {
        return entry && digest && path == partial && record.IsFor(entry->Length, *digest);
    });
}

// Asks the service for a newer version and passes a find on to OnExistNewVersionAsync. With force
// unset, an update already found is offered again without a new request. The report flag decides
// whether the start of the check, an up-to-date answer and an unreadable version are shown as
// toasts.
QCoro::Task<> AppUpdateServiceBaseImpl::CheckUpdateAsync(bool force, bool report)
{
    if (!force && isExistUpdate_) {
        if (newVersionInfo_ && newVersionInfo_->ExplicitHasValue()) {
            co_await OnExistNewVersionAsync();
            co_return;
        }
        // The flag was set but no usable version stands behind it, so it is cleared and the
        // service is asked afresh.
        isExistUpdate_ = false;
    }
    if (!options_.CheckUpdate) {
        co_return;
    }
    if (isChecking_) {
        // Asked again while a check runs (the start's own, or the person's a moment ago): that
        // check answers; "Checking for updates…" is said once for it.
        if (report && !reportChecking_) {
            reportChecking_ = true;
            ShowToast(Common::ToastIcon::Info, Text(u"About_CheckingUpdate"));
        }
        co_return;
    }
    // There is no co_await between the test above and this line, so a second call on the same
    // thread cannot slip in and start a parallel check.
    isChecking_ = true;
    reportChecking_ = report;
    if (report) {
        ShowToast(Common::ToastIcon::Info, Text(u"About_CheckingUpdate"));
    }
    std::optional<WebService::ApiRsp<AppVersionDTO>> rsp;
    try {
        rsp = co_await options_.CheckUpdate();
    } catch (...) {
        Common::Log::Error(Tag, std::current_exception(), QStringLiteral("The update check failed."));
    }
    // Cleared after the try block, so that a check that threw does not block later ones.
    isChecking_ = false;
    // The value is read back from the member because it may have changed during the wait: a silent
    // check that a second caller joined with report set now answers aloud. The exchange also
    // resets it for the next check.
    report = std::exchange(reportChecking_, false);
    // A failed check says nothing about versions, so an update found earlier and any partial
    // download stay as they are.
    if (!rsp || !rsp->IsSuccess()) {
        co_return;
    }
    const AppVersionDTO* offered = rsp->Content ? &*rsp->Content : nullptr;
    if (IsNewVersion(offered, options_.OwnVersion.toStdString())) {
        isExistUpdate_ = true;
        // Stored before the signal is emitted, so that a slot reading the title or the description
        // already gets the new version.
        newVersionInfo_ = *offered;
        emit NewVersionInfoChanged();
        // A download an earlier run left is kept only when it is of this package.
        KeepPartialDownloadOf(newVersionInfo_);
        co_await OnExistNewVersionAsync();
        co_return;
    }
    isExistUpdate_ = false;
    // Nothing newer is offered, so no partial download is worth continuing; all of them go unless
    // a download is running.
    KeepPartialDownloadOf(std::nullopt);
    // A version that cannot be parsed is told apart from "no update": it is logged even for a
    // silent check, and the person asking gets a warning instead of being told that all is up to
    // date.
    if (offered && offered->ExplicitHasValue() && offered->Version && !ParseDottedVersion(*offered->Version)) {
        const QString version = QString::fromStdString(*offered->Version);
        Common::Log::Error(Tag, QStringLiteral("The offered version '") + version +
                                    QStringLiteral("' cannot be compared; it is not installed."));
        if (report) {
            ShowToast(Common::ToastIcon::Warning, Strings::Format(u"UpdateVersionUnreadable_", version));
        }
    } else if (report) {
        ShowToast(Common::ToastIcon::None, Text(u"IsExistUpdateFalse"));
    }
}

// With an active window the question is asked at once. Otherwise it is put off: the flag makes
// OnMainOpenTryShowNewVersionWindow ask later, and a notification names the version meanwhile.
QCoro::Task<> AppUpdateServiceBaseImpl::OnExistNewVersionAsync()
{
    if (options_.HasActiveWindow && options_.HasActiveWindow()) {
        co_await ShowNewVersionWindowAsync();
        co_return;
    }
    isShowWindowOnMainOpen_ = true;
    if (options_.Notify && newVersionInfo_) {
        options_.Notify(Strings::Format(u"NewVersionUpdateNotifyText_",
                                        QString::fromStdString(newVersionInfo_->Version.value_or(std::string()))));
    }
}

// Handles a record of an update marked as failed: tells of it once, then deletes its folder and
// the record. While the folder is in use both stay, and a later call tries again.
void AppUpdateServiceBaseImpl::ReportFailedSwitch()
{
    if (options_.DataDirectory.isEmpty()) {
        return;
    }
    const QString recordPath = UpdateSwitch::RecordPath(options_.DataDirectory);
    const std::optional<SwitchRecord> record = UpdateSwitch::Read(recordPath);
    if (!record || !record->Failed) {
        return;
    }
    // The canonical path is empty when the folder no longer exists. It then counts as not in use,
    // nothing is removed, and only the record is deleted.
    const QString failed = QFileInfo(record->Folder).canonicalFilePath();
    if (!record->Told) {
        // The version is read from the folder name: "lumora-1.3.0" gives "1.3.0", and a name
        // without the prefix is shown whole.
        QString version = QFileInfo(record->Folder).fileName();
        const QString prefix = QStringLiteral("lumora-");
        if (version.startsWith(prefix)) {
            version = version.mid(prefix.size());
        }
        ShowToast(Common::ToastIcon::Error, Strings::Format(u"UpdateDidNotStart_", version));
    }
    // Never the folder this version runs from, nor one a process still runs from (a try that
    // hangs): that one goes at a later start, once it has ended.
    const bool inUse = !failed.isEmpty() && (failed == QFileInfo(options_.ProgramFolder).canonicalFilePath() ||
                                             UpdateSwitch::FolderInUse(failed));
    if (inUse) {
        if (!record->Told) {
            SwitchRecord told = *record;
            // The record outlives this run because its folder could not go yet; the mark keeps the
            // next call from showing the same error again.
            told.Told = true;
            static_cast<void>(UpdateSwitch::Write(recordPath, told));
        }
        return;
    }
    if (!failed.isEmpty()) {
        QDir(failed).removeRecursively();
    }
    Common::IOPath::FileTryDelete(recordPath);
}

void AppUpdateServiceBaseImpl::OnMainOpenTryShowNewVersionWindow()
{
    if (!isShowWindowOnMainOpen_) {
        return;
    }
    // Cleared before the window is shown, so that opening the main window again does not ask a
    // second time.
    isShowWindowOnMainOpen_ = false;
    Common::TaskExtensions::ForgetAndDispose(ShowNewVersionWindowAsync());
}

QCoro::Task<> AppUpdateServiceBaseImpl::ShowNewVersionWindowAsync()
{
    if (!options_.AskToUpdate) {
        co_return;
    }
    const bool accepted = co_await options_.AskToUpdate(NewVersionInfoTitle(), NewVersionInfoDesc());
    if (accepted) {
        co_await StartUpdateAsync();
    }
}

// Opens the changelog page of the website in place of an automatic update. It does nothing when no
// way to open an address was given.
void AppUpdateServiceBaseImpl::OpenInAppStore()
{
    if (options_.OpenUrl) {
        options_.OpenUrl(options_.WebsiteBase + QStringLiteral("/changelog"));
    }
}

void AppUpdateServiceBaseImpl::SetIsNotStartUpdateing(bool value)
{
    if (Veyra::Common::SetProperty(isNotStartUpdateing_, value)) {
        emit IsNotStartUpdateingChanged();
    }
}

// Runs one update at a time and decides whether it may run by itself. Without version details,
// with automatic updating disabled, or under a package manager, it only opens the changelog page.
QCoro::Task<> AppUpdateServiceBaseImpl::StartUpdateAsync()
{
    if (isDownloading_) {
        co_return;
    }
    if (!newVersionInfo_ || !newVersionInfo_->ExplicitHasValue() || newVersionInfo_->DisableAutomateUpdate) {
        OpenInAppStore();
        co_return;
    }
    if (options_.IsPackageManaged) {
        // The system's package manager owns the files: report the version and open its page.
        ShowToast(Common::ToastIcon::Info,
                  Strings::Format(u"UpdateByPackageManager_",
                                  QString::fromStdString(newVersionInfo_->Version.value_or(std::string()))));
        OpenInAppStore();
        co_return;
    }
    SetIsNotStartUpdateing(false);
    isDownloading_ = true;
    bool installed = false;
    try {
        installed = co_await DownloadAndInstallAsync();
    } catch (...) {
        Common::Log::Error(Tag, std::current_exception(), QStringLiteral("The update failed."));
        Fail(ApplicationUpdateFailCode::DownloadUpdateFail);
    }
    isDownloading_ = false;
    // The start is offered again only after a failure; after a successful install the property
    // stays false.
    if (!installed) {
        SetIsNotStartUpdateing(true);
    }
}

// Gets a verified package, from the cache or by download, and hands it to InstallAsync. Bytes are
// collected under a temporary name and renamed once complete, then size and digest are checked
// before anything is unpacked. Returns true only when the install succeeded.
QCoro::Task<bool> AppUpdateServiceBaseImpl::DownloadAndInstallAsync()
{
    // A copy, because a check that finishes during one of the waits below may replace the member.
    const AppVersionDTO version = *newVersionInfo_;
    if (!IsForThisMachine(version, options_.Architecture)) {
        Fail(ApplicationUpdateFailCode::UpdateEnumOutOfRange);
        co_return false;
    }
    const auto channel = options_.UpdateChannel ? options_.UpdateChannel() : WebService::UpdateChannelType::Auto;
    const std::optional<WebService::AppVersionDTODownload> entry = ChooseDownload(version, channel);
    if (!entry) {
        OpenInAppStore();
        co_return false;
    }
    const std::optional<ExpectedDigest> digest =
        ChooseDigest(entry->SHA256.value_or(std::string()), entry->SHA384.value_or(std::string()));
    // Without a digest the package could not be verified, so the update stops before any byte is
    // fetched.
    if (!digest) {
        Fail(ApplicationUpdateFailCode::UpdatePackVerificationFail);
        co_return false;
    }
    const auto kind = static_cast<PackageKind>(entry->DownloadType);

    // A value of 0 opens the progress notification. Each way out after this line has to report
    // 100, through Fail or InstallAsync, or the notification would stay open.
    OnReport(0, QString());
    const QString packagePath = PackagePath(version);
    const QString temporary = packagePath + QStringLiteral(".download_cache");
    const QString recordPath = PartialDownload::RecordPath(temporary);
    // Bytes of this package that an earlier run left are continued; any others go.
    std::optional<PartialDownload> earlier;
    // Three things must agree for bytes to be continued: the path, the recorded length and digest,
    // and a validator that is not empty. The callback also copies the matching record out, so
    // earlier stays empty when the download has to start from the first byte.
    PartialDownload::Clean(GetPackCacheDirPath(), [&](const QString& path, const PartialDownload& record) {
        if (path != temporary || !record.IsFor(entry->Length, *digest) || record.Validator.isEmpty()) {
            return false;
        }
        earlier = record;
        return true;
    });
    if (QFileInfo::exists(packagePath)) {
        // A cached package of another size is not hashed at all. (Named: gcc 12 cannot take a
        // co_await inside a condition.)
        bool cachedMatches = QFileInfo(packagePath).size() == entry->Length;
        if (cachedMatches) {
            cachedMatches = co_await VerifyAsync(packagePath, *digest);
        }
        if (cachedMatches) {
            // The complete package is already there, so a partial copy and its record have no more
            // use.
            Common::IOPath::FileTryDelete(temporary);
            Common::IOPath::FileTryDelete(recordPath);
            co_return co_await InstallAsync(packagePath, kind);
        }
        // The old file must be gone before the download ends, as QFile::rename does not overwrite
        // an existing file.
        if (!QFile::remove(packagePath)) {
            Common::Log::Error(Tag, QStringLiteral("The cached update package does not match and cannot be deleted: ") +
                                        packagePath);
            Fail(ApplicationUpdateFailCode::UpdatePackCacheHashInvalidDeleteFileFail_, packagePath);
            co_return false;
        }
        ShowToast(Common::ToastIcon::Error, Text(u"UpdatePackCacheHashInvalidDeleteFileTrue"));
    }

    const auto reportDownloading = [this](double percent) {
        OnReport(static_cast<float>(percent), Strings::Format(u"Downloading_", Rounded(static_cast<float>(percent))));
    };
    reportDownloading(0);
    // The target, the progress sink and the task are named: temporaries with destructors inside a
    // co_await expression are destroyed twice by this compiler.
    DownloadTarget target;
    target.Url = QString::fromStdString(entry->DownloadUrl.value_or(std::string()));
    target.File = temporary;
    target.Length = entry->Length;
    target.Digest = digest->Kind;
    // Both the package address and the service address have to pass. This comes before the record
    // is written and the download is started; the log line leaves out the query and any user name
    // or password.
    if (!IsSecureUpdateAddress(QUrl(target.Url)) || !IsSecureUpdateAddress(options_.ServiceAddress)) {
        Common::Log::Error(Tag, QStringLiteral("An update over plain http was refused: ") +
                                    QUrl(target.Url).toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo));
        Common::IOPath::FileTryDelete(temporary);
        Common::IOPath::FileTryDelete(recordPath);
        Fail(ApplicationUpdateFailCode::DownloadUpdateFail);
        co_return false;
    }
    // What the bytes are part of is written before the first of them, so that a run killed
    // halfway leaves them with a record that the next run can check.
    PartialDownload record = earlier.value_or(PartialDownload{});
    if (!earlier) {
        record.Version = QString::fromStdString(version.Version.value_or(std::string()));
        record.Length = entry->Length;
        record.Digest = digest->Kind;
        record.DigestHex = QString::fromStdString(digest->Hex).toLower();
        QString error;
        if (!PartialDownload::Write(recordPath, record, &error)) {
            Common::Log::Warn(Tag, QStringLiteral("A broken-off update download cannot be continued later: ") + error);
        }
    }
    target.ResumeValidator = record.Validator;
    // Stores the validator in the record on disk. Only from then on can the clean-up callbacks
    // keep the partial file, since they drop records without one. A failed write costs the chance
    // to continue later, not the download itself.
    target.Resumable = [recordPath, record](const QString& validator) mutable {
        record.Validator = validator;
        QString error;
        if (!PartialDownload::Write(recordPath, record, &error)) {
            Common::Log::Warn(Tag, QStringLiteral("A broken-off update download cannot be continued later: ") + error);
        }
    };
    // Shared with the download, which fills in the length, the digest and whether the bytes were
    // kept; it is read after the wait.
    auto written = std::make_shared<DownloadedFile>();
    auto progress = [reportDownloading](double fraction) { reportDownloading(fraction * 100.0); };
    auto download = options_.Download(target, std::move(progress), written);
    const WebService::ApiRsp<> rsp = co_await std::move(download);
    reportDownloading(100);
    // The rename is tried only after a successful response, so a broken-off download never appears
    // under the final package name.
    const bool moved = rsp.IsSuccess() && QFile::rename(temporary, packagePath);
    // A download broken off by the network keeps its bytes and their record: the next attempt
    // (this run's or a later one's) continues after them.
    const bool continuable = !rsp.IsSuccess() && written->KeptToContinue;
    // After success the record has done its work; after a failure that kept no bytes it describes
    // nothing. In both cases it goes, and only a continuable download leaves its record and
    // temporary file behind.
    if (!continuable) {
        Common::IOPath::FileTryDelete(recordPath);
    }
    if (!moved) {
        if (!continuable) {
            Common::IOPath::FileTryDelete(temporary);
        }
        // One message: that the download failed and, where it is known in words, why.
        Fail(ApplicationUpdateFailCode::DownloadUpdateFail,
             rsp.IsSuccess() ? QString() : QString::fromStdString(rsp.InternalMessage.value_or(std::string())));
        co_return false;
    }
    // The size first, then the digest that was computed while the file was written.
    const bool sizeMatches = written->Length == entry->Length && QFileInfo(packagePath).size() == entry->Length;
    if (!sizeMatches ||
        QString::fromStdString(written->DigestHex).compare(QString::fromStdString(digest->Hex), Qt::CaseInsensitive) !=
            0) {
        Common::Log::Error(Tag, sizeMatches ? QStringLiteral("The downloaded update package has another digest.")
                                            : QStringLiteral("The downloaded update package has another size."));
        // Deleted so that the next attempt fetches the package anew instead of finding the same
        // bad file in the cache.
        Common::IOPath::FileTryDelete(packagePath);
        Fail(ApplicationUpdateFailCode::UpdatePackVerificationFail);
        co_return false;
    }
    co_return co_await InstallAsync(packagePath, kind);
}

// Hashes the file in the background while the coroutine waits on the completion source. Progress
// is posted to this object's thread, where the pointer is tested again before use. The parameters
// are taken by value because they must outlive the waits.
QCoro::Task<bool> AppUpdateServiceBaseImpl::VerifyAsync(QString path, ExpectedDigest expected)
{
    auto done = std::make_shared<Common::TaskCompletionSource<bool>>();
    auto task = done->Task();
    QPointer<AppUpdateServiceBaseImpl> self(this);
    RunInBackground([done, self, path, expected] {
        const VerifyResult result = VerifyFileDigest(path.toStdString(), expected, [self](float value) {
            QMetaObject::invokeMethod(self.data(), [self, value] {
                if (self) {
                    self->OnReport(value, Strings::Format(u"CalcHashing_", Rounded(value)));
                }
            });
        });
        // Any result other than a match, a file that cannot be read included, counts as not
        // verified.
        done->TrySetResult(result == VerifyResult::Match);
    });
    co_return co_await std::move(task);
}

// Unpacks the package into a folder of its own, checks it and writes the switch record that names
// it. The running version's files are left alone; the new version is announced for the next start.
QCoro::Task<bool> AppUpdateServiceBaseImpl::InstallAsync(QString packagePath, PackageKind kind)
{
    const AppVersionDTO version = *newVersionInfo_;
    const QString folder = InstallFolder(version);
    const QString executableName = options_.ExecutableName;
    // The work below begins by deleting the target folder, so it must not be the one this program
    // runs from. Canonical paths see through links; two folders that do not exist both give an
    // empty path and also count as equal.
    if (QFileInfo(folder).canonicalFilePath() == QFileInfo(options_.ProgramFolder).canonicalFilePath()) {
        Fail(ApplicationUpdateFailCode::UpdateUnpackFail);
        co_return false;
    }
    struct Outcome {
        UnpackResult Unpack;
        std::optional<std::string> Digest;
    };
    auto done = std::make_shared<Common::TaskCompletionSource<Outcome>>();
    auto task = done->Task();
    QPointer<AppUpdateServiceBaseImpl> self(this);
    RunInBackground([done, self, packagePath, kind, folder, executableName] {
        // Files of an earlier attempt at this version would otherwise mix with the new ones and
        // end up in the folder's digest.
        QDir(folder).removeRecursively();
        Outcome outcome;
        outcome.Unpack = UnpackPackage(packagePath.toStdString(), kind, folder.toStdString(), [self](float value) {
            QMetaObject::invokeMethod(self.data(), [self, value] {
                if (self) {
                    self->OnReport(value, Strings::Format(u"Decompressing_", Rounded(value)));
                }
            });
        });
        if (outcome.Unpack.Ok) {
            const QFileInfo executable(QDir(folder).filePath(executableName));
            // A package that unpacks well but holds no runnable program is turned into a failed
            // unpack, so that it takes the same error path below.
            if (!executable.isFile() || !executable.isExecutable()) {
                outcome.Unpack = {false, "The package has no executable '" + executableName.toStdString() + "'"};
                QDir(folder).removeRecursively();
            } else {
                outcome.Digest = FolderDigest(folder.toStdString());
            }
        }
        done->TrySetResult(std::move(outcome));
    });
    const Outcome outcome = co_await std::move(task);
    // An unpack that succeeded without a digest is a failure as well. Its error text is empty,
    // which is why the log then says that the folder cannot be read.
    if (!outcome.Unpack.Ok || !outcome.Digest) {
        Common::Log::Error(Tag, QStringLiteral("Compressed unpack catch. ") +
                                    QString::fromStdString(outcome.Unpack.Error.empty() ? "The folder cannot be read."
                                                                                        : outcome.Unpack.Error));
        QDir(folder).removeRecursively();
        // A package refused once is refused every time: it is not kept for another attempt.
        Common::IOPath::FileTryDelete(packagePath);
        ShowToast(Common::ToastIcon::Error, Text(u"UpdateUnpackFail"));
        OnReport(100, QString());
        co_return false;
    }
    Common::IOPath::FileTryDelete(packagePath);

    const QString recordPath = UpdateSwitch::RecordPath(options_.DataDirectory);
    // Read before the new record is written to the same path, as the old one is needed for the
    // clean-up and for PreviousIsUpdate.
    const std::optional<SwitchRecord> previous = UpdateSwitch::Read(recordPath);
    // An update installed before and never run from (or one that could not start) is
    // superseded by this one: its folder goes, as nothing will start it any more.
    if (previous) {
        const QString superseded = QFileInfo(previous->Folder).canonicalFilePath();
        // The superseded folder is spared when it no longer exists, is the one this program runs
        // from, is the one just unpacked (the same version installed again), or still has a
        // process running from it.
        if (!superseded.isEmpty() && superseded != QFileInfo(options_.ProgramFolder).canonicalFilePath() &&
            superseded != QFileInfo(folder).canonicalFilePath() && !UpdateSwitch::FolderInUse(superseded)) {
            QDir(superseded).removeRecursively();
        }
    }
    SwitchRecord record;
    record.Folder = QFileInfo(folder).absoluteFilePath();
    // The digest comes as raw bytes and is stored as lower-case hex, two characters a byte: the
    // byte 10 becomes "0a".
    record.Digest = QString::fromLatin1(QByteArray::fromStdString(*outcome.Digest).toHex());
    record.Previous = options_.ProgramFolder;
    // True when the earlier record named the folder this program runs from, which means that the
    // running version was itself installed as an update.
    record.PreviousIsUpdate = previous && QFileInfo(previous->Folder).canonicalFilePath() ==
                                              QFileInfo(options_.ProgramFolder).canonicalFilePath();
    QString error;
    // Without the record nothing would name the new folder, so it is removed and the update counts
    // as failed.
    if (!UpdateSwitch::Write(recordPath, record, &error)) {
        Common::Log::Error(Tag, QStringLiteral("The update switch record cannot be written: ") + error);
        QDir(folder).removeRecursively();
        ShowToast(Common::ToastIcon::Error, Text(u"UpdateUnpackFail"));
        OnReport(100, QString());
        co_return false;
    }
    OnReport(100, QString());
    ShowToast(Common::ToastIcon::Success,
              Strings::Format(u"UpdateInstalledNextStart_", QString::fromStdString(version.Version.value_or(""))));
    emit UpdateInstalled(record.Folder);
    co_return true;
}

// Shows the failure, opens the website with the code's name in the query, and closes the progress
// by reporting 100. It does not stop the update; the caller has to return by itself.
void AppUpdateServiceBaseImpl::Fail(ApplicationUpdateFailCode code, const QString& detail)
{
    QString text =
        QString::fromStdString(WebService::GetUpdateFailureMessage(static_cast<int>(code), detail.toStdString()));
    // A download's reason follows on a line of its own (the other failures take the detail into
    // their text).
    if (code == ApplicationUpdateFailCode::DownloadUpdateFail && !detail.isEmpty()) {
        text += QLatin1Char('\n') + detail;
    }
    ShowToast(Common::ToastIcon::Error, text);
    if (options_.OpenUrl) {
        options_.OpenUrl(options_.WebsiteBase + QStringLiteral("?appUpdFailCode=") + QLatin1String(MemberName(code)));
    }
    OnReport(100, QString());
}

// Updates the two progress properties, then drives the notification: exactly 0 opens one, exactly
// 100 closes it, and values between move it. With 0, 40, 100 it opens, shows 40 and closes; a 40
// that arrives after the 100 changes only the properties.
void AppUpdateServiceBaseImpl::OnReport(float value, const QString& text)
{
    if (Veyra::Common::SetProperty(progressValue_, value)) {
        emit ProgressValueChanged();
    }
    if (Veyra::Common::SetProperty(progressString_, text)) {
        emit ProgressStringChanged();
    }
    if (!options_.NotifyDownload) {
        return;
    }
    if (value == 0) {
        // A second 0 without a 100 between, as when the download starts after the cache was looked
        // at, closes the open notification before a new one replaces it.
        if (openNotification_) {
            openNotification_(100);
        }
        QPointer<AppUpdateServiceBaseImpl> self(this);
        // The text is fetched through a callback, so the notification reads the current one each
        // time; once this object is gone it gets an empty text.
        openNotification_ = options_.NotifyDownload([self] { return self ? self->progressString_ : QString(); });
    } else if (value == 100) {
        if (openNotification_) {
            openNotification_(100);
        }
        openNotification_ = nullptr;
    } else if (openNotification_) {
        openNotification_(value);
    }
}

} // namespace Veyra::Zentrix::Client::Update
