// SPDX-License-Identifier: GPL-3.0-or-later
// The window that approves a Steam sign-in shown as a QR code, as the account's mobile
// authenticator would: it finds the codes (on the screen, in an image file, or in a pasted
// link), reads the request's details from Steam and shows them, and approves only after the
// user pressed confirm, optionally keeping the new device signed in. A request the user did not
// start can be denied, and the denial is sent to Steam.
//
// Threads: UI thread; the screen scan runs on a pool worker.
#pragma once

#include "plugins/authenticator/core/AuthenticatorHelper.h"
#include "plugins/authenticator/steam-guard/SteamGuardServices.h"
#include "plugins/authenticator/steam-guard/SteamLoginQrScreenScanner.h"
#include "plugins/authenticator/steam-guard/SteamQrLoginSession.h"

#include "common/core/common/LifetimeGuard.h"
#include "ui-kit/view-models/ViewModels.h"

#include <QObject>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace Veyra::Zentrix::Plugins::Authenticator::SteamGuard {

class SteamQrLoginPageViewModel : public QObject, public Veyra::Zentrix::Client::WindowViewModel
{
    Q_OBJECT
    Q_PROPERTY(QString status READ Status NOTIFY Changed)
    Q_PROPERTY(bool isBusy READ IsBusy NOTIFY Changed)
    Q_PROPERTY(bool hasSavedSession READ HasSavedSession NOTIFY Changed)
    Q_PROPERTY(bool isScreenCaptureSupported READ IsScreenCaptureSupported CONSTANT)
    Q_PROPERTY(bool canScan READ CanScan NOTIFY Changed)
    Q_PROPERTY(QStringList challenges READ ChallengeNames NOTIFY Changed)
    Q_PROPERTY(bool hasMultipleChallenges READ HasMultipleChallenges NOTIFY Changed)
    Q_PROPERTY(int selectedIndex READ SelectedIndex WRITE SetSelectedIndex NOTIFY Changed)
    Q_PROPERTY(QObject* requestDetails READ RequestDetailsObject NOTIFY Changed)
    Q_PROPERTY(bool needsReview READ NeedsReview NOTIFY Changed)
    Q_PROPERTY(bool persistentLogin READ PersistentLogin WRITE SetPersistentLogin NOTIFY Changed)
    Q_PROPERTY(bool isApproved READ IsApproved NOTIFY Changed)
    Q_PROPERTY(bool canApprove READ CanApprove NOTIFY Changed)
    Q_PROPERTY(QString steamId READ SteamId CONSTANT)
    Q_PROPERTY(QString accountName READ AccountName CONSTANT)
    Q_PROPERTY(QString authenticatorName READ AuthenticatorName CONSTANT)

public:
    // ArgumentException "A Steam authenticator is required." (argument "item") for another kind.
    SteamQrLoginPageViewModel(std::shared_ptr<SteamGuardServices> services, Entry entry,
                              std::shared_ptr<SteamLoginQrScreenScanner> scanner, QObject* parent = nullptr);
    ~SteamQrLoginPageViewModel() override;

    const QString& Status() const noexcept { return status_; }
    bool IsBusy() const noexcept { return isBusy_; }
    bool HasSavedSession() const noexcept { return hasSavedSession_; }
    bool IsScreenCaptureSupported() const;
    bool CanScan() const { return !isBusy_ && hasSavedSession_ && IsScreenCaptureSupported(); }
    // Whether an image file or a link can be read now.
    bool CanRead() const { return !isBusy_ && hasSavedSession_; }
    const std::vector<SteamLoginQrChallenge>& Challenges() const noexcept { return challenges_; }
    QStringList ChallengeNames() const;
    bool HasMultipleChallenges() const { return challenges_.size() > 1; }
    const std::optional<SteamLoginQrChallenge>& SelectedChallenge() const noexcept { return selected_; }
    void SetSelectedChallenge(std::optional<SteamLoginQrChallenge> challenge);
    int SelectedIndex() const;
    void SetSelectedIndex(int index);
    const SteamQrLoginRequestDetails* RequestDetails() const { return details_.get(); }
    QObject* RequestDetailsObject() const { return details_.get(); }
    bool NeedsReview() const { return selected_ && !details_; }
    bool PersistentLogin() const noexcept { return persistent_; }
    void SetPersistentLogin(bool value);
    bool IsApproved() const noexcept { return isApproved_; }
    bool CanApprove() const;
    QString SteamId() const;
    QString AccountName() const;
    QString AuthenticatorName() const { return AuthenticatorDisplayName(QString::fromStdString(entry_.Name)); }

    QCoro::Task<> ScanScreenAsync();
    QCoro::Task<> ScanImageFileAsync(QString path);
    QCoro::Task<> UseLinkAsync(QString text);
    QCoro::Task<> ReviewAsync();
    QCoro::Task<> ApproveAsync();
    QCoro::Task<> DenyAsync();

    Q_INVOKABLE void scanScreen() { StartGuardTask(ScanScreenAsync()); }
    Q_INVOKABLE void scanImageFile(const QString& path) { StartGuardTask(ScanImageFileAsync(path)); }
    Q_INVOKABLE void useLink(const QString& text) { StartGuardTask(UseLinkAsync(text)); }
    Q_INVOKABLE void review() { StartGuardTask(ReviewAsync()); }
    Q_INVOKABLE void approve() { StartGuardTask(ApproveAsync()); }
    Q_INVOKABLE void deny() { StartGuardTask(DenyAsync()); }

    void OnClosing(bool& cancel) override;
    void Dispose();

signals:
    void Changed();

private:
    bool ValidateSavedSession();
    void InvalidateSession(const QString& text);
    void ClearReview();
    QCoro::Task<bool> EnsureSavedAccessTokenAsync();
    QCoro::Task<> ReviewSelectedAsync();
    using Finder = std::function<QCoro::Task<std::vector<SteamLoginQrChallenge>>(Veyra::Common::CancellationToken)>;
    using FailureText = std::function<QString(const std::exception_ptr&)>;
    // One way of finding codes: the session first, then `find`, then what it found.
    QCoro::Task<> ReadCodesAsync(Finder find, FailureText failureText);
    // Lists what a scan found and reads a single request at once.
    QCoro::Task<> TakeFound(std::vector<SteamLoginQrChallenge> found);
    QCoro::Task<> SendAnswerAsync(bool approve);
    void SetStatus(QString text);
    void SetBusy(bool value);

    std::shared_ptr<SteamGuardServices> services_;
    Entry entry_;
    std::shared_ptr<SteamAuthenticator> authenticator_;
    std::shared_ptr<SteamLoginQrScreenScanner> scanner_;
    Veyra::Common::CancellationTokenSource source_;
    std::optional<std::string> accessToken_;
    std::optional<std::string> snapshot_;
    std::optional<SteamLoginQrChallenge> reviewed_;
    std::optional<SteamLoginQrChallenge> selected_;
    std::vector<SteamLoginQrChallenge> challenges_;
    std::unique_ptr<SteamQrLoginRequestDetails> details_;
    QString status_;
    bool isBusy_ = false;
    bool hasSavedSession_ = false;
    bool persistent_ = false;
    bool isApproved_ = false;
    bool disposed_ = false;
    Veyra::Common::LifetimeGuard alive_;
};

} // namespace Veyra::Zentrix::Plugins::Authenticator::SteamGuard
