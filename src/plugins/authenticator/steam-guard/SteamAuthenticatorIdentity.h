// SPDX-License-Identifier: GPL-3.0-or-later
// Whether a finished Steam sign-in belongs to a Steam authenticator's account, recording the
// SteamID in the authenticator's data when it has none yet; and the details dialog's view model
// of a stored Steam authenticator (device id, revocation code, the full Steam data indented).
#pragma once

#include "plugins/authenticator/steam-guard/SteamGuardServices.h"

#include "common/core/common/LifetimeGuard.h"
#include "steam-client/web/SteamWebModels.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace Veyra::Zentrix::Plugins::Authenticator::SteamGuard {

class SteamAuthenticatorIdentity
{
public:
    SteamAuthenticatorIdentity() = delete;
    // InvalidOperationException with the user's text (L10nAuthIdle_Text001 to _Text004) when the
    // signed-in account is not the authenticator's.
    static void ValidateCredentialAccount(const SteamAuthenticator& authenticator,
                                          const Veyra::SteamClient::Models::SteamLoginState& state);
    // Confirms the account (L10nAuthIdle_Text005 to _Text007 on a mismatch); an authenticator
    // without a SteamID gets the sign-in's written into its SteamData (memory only) when the
    // sign-in took its Steam Guard code from this authenticator.
    static void ConfirmAuthenticatedAccount(SteamAuthenticator& authenticator,
                                            const Veyra::SteamClient::Models::SteamLoginState& state,
                                            bool usedAutomaticCode);
};

// The values are read from the authenticator only once showing them was allowed: showing asks
// `authorize` (the vault's unlock again) each time, and hiding drops and wipes them again. Until
// then the page knows only which of them the authenticator has. Without `authorize` they show at
// once. Its container calls wipeInput() when the page closes and at the lock: the values go as on
// hiding, a copy of them this program still offers on the clipboard or as the selection goes too,
// and nothing is shown any more.
class SteamDetailPageViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString deviceId READ DeviceId NOTIFY RevealedChanged)
    Q_PROPERTY(QString recoverCode READ RecoverCode NOTIFY RevealedChanged)
    Q_PROPERTY(QString steamData READ SteamData NOTIFY RevealedChanged)
    Q_PROPERTY(bool hasDeviceId READ HasDeviceId CONSTANT)
    Q_PROPERTY(bool hasRecoverCode READ HasRecoverCode CONSTANT)
    Q_PROPERTY(bool hasSteamData READ HasSteamData CONSTANT)
    Q_PROPERTY(QString title READ Title CONSTANT)
    Q_PROPERTY(bool revealed READ Revealed NOTIFY RevealedChanged)

public:
    explicit SteamDetailPageViewModel(const Entry& entry, std::function<QCoro::Task<bool>()> authorize = {},
                                      QObject* parent = nullptr);
    ~SteamDetailPageViewModel() override;
    // Empty until shown.
    const QString& DeviceId() const noexcept { return deviceId_; }
    const QString& RecoverCode() const noexcept { return recoverCode_; }
    const QString& SteamData() const noexcept { return steamData_; }
    bool HasDeviceId() const noexcept { return hasDeviceId_; }
    bool HasRecoverCode() const noexcept { return hasRecoverCode_; }
    bool HasSteamData() const noexcept { return hasSteamData_; }
    QString Title() const;
    bool Revealed() const noexcept { return revealed_; }
    // "Show/Hide".
    Q_INVOKABLE void toggleReveal() { ToggleRevealAsync(); }
    QCoro::Task<void> ToggleRevealAsync();
    // The page closes (or the vault locks): see above.
    void WipeShown();
    Q_INVOKABLE void wipeInput() { WipeShown(); }

signals:
    void RevealedChanged();

private:
    void Load();
    void Forget();

    std::shared_ptr<SteamAuthenticator> authenticator_;
    std::function<QCoro::Task<bool>()> authorize_;
    bool revealed_ = false;
    bool asking_ = false;
    bool closed_ = false;
    bool hasDeviceId_ = false;
    bool hasRecoverCode_ = false;
    bool hasSteamData_ = false;
    Veyra::Common::LifetimeGuard alive_;
    QString deviceId_;
    QString recoverCode_;
    QString steamData_;
};

} // namespace Veyra::Zentrix::Plugins::Authenticator::SteamGuard
