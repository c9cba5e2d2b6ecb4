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

// The values are masked until shown; showing them asks `authorize` (the vault's unlock again)
// each time, hiding needs nothing. Without `authorize` they show at once.
class SteamDetailPageViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString deviceId READ DeviceId CONSTANT)
    Q_PROPERTY(QString recoverCode READ RecoverCode CONSTANT)
    Q_PROPERTY(QString steamData READ SteamData CONSTANT)
    Q_PROPERTY(QString title READ Title CONSTANT)
    Q_PROPERTY(bool revealed READ Revealed NOTIFY RevealedChanged)

public:
    explicit SteamDetailPageViewModel(const Entry& entry, std::function<QCoro::Task<bool>()> authorize = {},
                                      QObject* parent = nullptr);
    ~SteamDetailPageViewModel() override;
    const QString& DeviceId() const noexcept { return deviceId_; }
    const QString& RecoverCode() const noexcept { return recoverCode_; }
    const QString& SteamData() const noexcept { return steamData_; }
    QString Title() const;
    bool Revealed() const noexcept { return revealed_; }
    // "Show/Hide".
    Q_INVOKABLE void toggleReveal() { ToggleRevealAsync(); }
    QCoro::Task<void> ToggleRevealAsync();

signals:
    void RevealedChanged();

private:
    std::function<QCoro::Task<bool>()> authorize_;
    bool revealed_ = false;
    bool asking_ = false;
    Veyra::Common::LifetimeGuard alive_;
    QString deviceId_;
    QString recoverCode_;
    QString steamData_;
};

} // namespace Veyra::Zentrix::Plugins::Authenticator::SteamGuard
