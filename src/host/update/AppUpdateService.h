// SPDX-License-Identifier: GPL-3.0-or-later
// The update service of the UI main process: asks the web service for the newest Linux build for
// this processor, announces it (a window with the release notes, or a desktop notification when
// no window of the program is active), and on the user's request downloads the package into the
// cache, checks its published digest (SHA-256, or SHA-384 when only that is given) and installs
// it into a new versioned folder beside the program's folder, to be switched to at the next
// start (UpdateSwitch.h). A copy installed by the system's package manager is never overwritten:
// the new version is reported and its page opened. A download that a run did not finish is
// continued by the next download of the same package (PartialDownload.h).
//
// Every refusal (no usable digest, a digest that does not match, a package for another platform
// or processor, a short or failed download, a package entry that would leave its folder) shows
// a clear message, opens the failure page and leaves the running version untouched.
//
// Thread: the UI thread; the check may be started from anywhere and continues on the thread
// that awaits it. Hashing and unpacking run on the thread pool. Outside effects (the web
// service, the window, notifications, the browser) come in through Options so that tests can
// stand in for them.
#pragma once

#include "host/update/UpdatePackage.h"

// moc cannot read the web-service records (identifiers outside ASCII); it needs none of them.
#ifndef Q_MOC_RUN
#include "host/update/UpdateVersion.h"

#include "web-service/models/ApiRsp.h"
#include "web-service/models/BasicRecords.h"
#endif
#include "common/base/system/PlatformEnums.h"
#include "common/core/toast/IToast.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Veyra::Zentrix::Client::Update {

// The codes of a failed update; each has the message of the same name.
enum class ApplicationUpdateFailCode : std::uint8_t {
    DownloadUpdateFail = 0,
    UpdatePackVerificationFail = 1,
    UpdatePackCacheHashInvalidDeleteFileFail_ = 2,
    UpdateEnumOutOfRange = 3,
    UpdateUnpackFail = 4,
};

// One package download: where from, where to, its declared size and the digest to compute.
struct DownloadTarget {
    QString Url;
    QString File;
    std::int64_t Length = 0;
    DigestKind Digest = DigestKind::Sha256;
    // Not empty: File holds the first bytes of this package from an earlier run, fetched under
    // this validator; the download continues after them when the server still has that file.
    QString ResumeValidator;
    // Told of the validator under which an answer could be continued by a later run.
    std::function<void(const QString& validator)> Resumable;
};
// What a download wrote: its size and its digest in hexadecimal.
struct DownloadedFile {
    std::int64_t Length = 0;
    std::string DigestHex;
    // A failed download left its bytes in DownloadTarget::File for the next attempt to continue
    // (see DownloadTarget::Resumable).
    bool KeptToContinue = false;
};

// Plain http only from this machine; https from anywhere.
bool IsSecureUpdateAddress(const QUrl& address);

class IAppUpdateService
{
public:
    virtual ~IAppUpdateService() = default;
    // Asks for the newest version; `force` asks again even when one was found already, `report`
    // says "Checking for updates…" when it asks and the up-to-date notice after a real check
    // that found nothing newer. Asked while a check runs, that check answers (and says it checks
    // once, however often it is asked).
    virtual QCoro::Task<> CheckUpdateAsync(bool force = false, bool report = false) = 0;
    // Shows the window of a version announced while no window was active.
    virtual void OnMainOpenTryShowNewVersionWindow() = 0;
    // At start (once the window is up): says that an installed update could not start and removes
    // its folder once nothing runs from it, removes the unpacks that earlier runs left half done beside the program's
    // folder, and the partial downloads of earlier runs that no later run could continue (no whole record, no
    // validator, not of a newer version than this one). The others wait for the next check, which keeps only the one of
    // the package it finds.
    virtual void RemoveStaleDownloads() = 0;
};

class AppUpdateServiceBaseImpl : public QObject, public IAppUpdateService
{
    Q_OBJECT
    Q_PROPERTY(float progressValue READ ProgressValue NOTIFY ProgressValueChanged)
    Q_PROPERTY(QString progressString READ ProgressString NOTIFY ProgressStringChanged)
    Q_PROPERTY(bool isNotStartUpdateing READ IsNotStartUpdateing NOTIFY IsNotStartUpdateingChanged)
    Q_PROPERTY(QString newVersionInfoTitle READ NewVersionInfoTitle NOTIFY NewVersionInfoChanged)
    Q_PROPERTY(QString newVersionInfoDesc READ NewVersionInfoDesc NOTIFY NewVersionInfoChanged)

public:
    using ProgressReporter = std::function<void(float)>;

    struct Options {
        // The newest version the web service offers for this platform.
        std::function<QCoro::Task<WebService::ApiRsp<WebService::AppVersionDTO>>()> CheckUpdate;
        // Downloads the target's address into its file (whole or not at all, at most its length),
        // after the bytes an earlier run left there when the target names their validator,
        // reporting fractions 0..1, and fills in what was written with its digest. A failure's
        // message, when it has one, is shown to the person after the download failure's own.
        std::function<QCoro::Task<WebService::ApiRsp<>>(DownloadTarget target, std::function<void(double)> progress,
                                                        std::shared_ptr<DownloadedFile> written)>
            Download;
        // The web service's address: the package's address and digest come from its answer, so
        // no update is downloaded when that answer travelled over plain http (other than from
        // 127.0.0.1).
        QUrl ServiceAddress;
        std::shared_ptr<Common::IToast> Toast;
        std::function<void(const QString& url)> OpenUrl;
        std::function<bool()> HasActiveWindow;
        // The new-version window: true when the user chose to update.
        std::function<QCoro::Task<bool>(QString title, QString text)> AskToUpdate;
        // The new-version notification; may be empty.
        std::function<void(const QString& text)> Notify;
        // A progress notification whose text the provider gives; empty when not supported.
        std::function<ProgressReporter(std::function<QString()> text)> NotifyDownload;
        std::function<WebService::UpdateChannelType()> UpdateChannel;
        // This program's version ("3.4.0.0") and processor.
        QString OwnVersion;
        Common::ArchitectureFlags Architecture = Common::ArchitectureFlags::None;
        QString CacheDirectory;
        // The running program's folder: updates go into folders beside it.
        QString ProgramFolder;
        QString DataDirectory;
        // The executable's file name, which an update package must hold at its top.
        QString ExecutableName = QStringLiteral("lumora");
        // Installed by the system's package manager: never overwritten.
        bool IsPackageManaged = false;
        // The maker's site: the failure page and, with "/changelog", the change log.
        QString WebsiteBase;
        // Tests await the thread-pool work; null uses the shared pool.
        std::function<void(std::function<void()>)> RunInBackground;
    };

    explicit AppUpdateServiceBaseImpl(Options options, QObject* parent = nullptr);

    QCoro::Task<> CheckUpdateAsync(bool force = false, bool report = false) override;
    void OnMainOpenTryShowNewVersionWindow() override;
    void RemoveStaleDownloads() override;

    // The download flow of the found version; completes when it has installed the update or
    // given up. A second call while one runs returns at once.
    QCoro::Task<> StartUpdateAsync();

    float ProgressValue() const { return progressValue_; }
    QString ProgressString() const { return progressString_; }
    bool IsNotStartUpdateing() const { return isNotStartUpdateing_; }
    bool IsExistUpdate() const { return isExistUpdate_; }
    const std::optional<WebService::AppVersionDTO>& NewVersionInfo() const { return newVersionInfo_; }
    QString NewVersionInfoTitle() const;
    QString NewVersionInfoDesc() const;
    // The folder a version is installed into, beside the program's folder.
    QString InstallFolder(const WebService::AppVersionDTO& version) const;
    // "UpgradePackages" in the cache, created when missing.
    QString GetPackCacheDirPath() const;
    // The path of a version's package in that folder.
    QString PackagePath(const WebService::AppVersionDTO& version) const;

    void OnReport(float value, const QString& text);

signals:
    void ProgressValueChanged();
    void ProgressStringChanged();
    void IsNotStartUpdateingChanged();
    void NewVersionInfoChanged();
    // The update is installed and takes over at the next start.
    void UpdateInstalled(QString folder);

private:
    QCoro::Task<> OnExistNewVersionAsync();
    QCoro::Task<> ShowNewVersionWindowAsync();
    QCoro::Task<bool> DownloadAndInstallAsync();
    QCoro::Task<bool> VerifyAsync(QString path, ExpectedDigest expected);
    QCoro::Task<bool> InstallAsync(QString packagePath, PackageKind kind);
    void Fail(ApplicationUpdateFailCode code, const QString& detail = {});
    void ReportFailedSwitch();
    void OpenInAppStore();
    void SetIsNotStartUpdateing(bool value);
    void ShowToast(Common::ToastIcon icon, const QString& text);
    void RunInBackground(std::function<void()> work);
    // Removes every partial download but the one of `version`'s package (none: every one).
    void KeepPartialDownloadOf(const std::optional<WebService::AppVersionDTO>& version);

    Options options_;
    bool isExistUpdate_ = false;
    bool isShowWindowOnMainOpen_ = false;
    bool isChecking_ = false;
    // The running check was asked to report (and has said "Checking for updates…").
    bool reportChecking_ = false;
    bool isDownloading_ = false;
    bool isNotStartUpdateing_ = true;
    float progressValue_ = 0;
    QString progressString_;
    std::optional<WebService::AppVersionDTO> newVersionInfo_;
    ProgressReporter openNotification_;
};

} // namespace Veyra::Zentrix::Client::Update
