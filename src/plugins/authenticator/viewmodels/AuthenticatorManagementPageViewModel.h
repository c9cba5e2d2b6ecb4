// SPDX-License-Identifier: GPL-3.0-or-later
// The per-token dialog: the token's name, kind and Steam account, and the actions that show or
// write its secret - the secret key, the program's QR code, the otpauth QR code, the backup file
// and the Steam ".maFile". Each of them asks for a fresh unlock first (the page's own unlock does
// not count) and the shown secret goes again with hideSecret(), when the page closes or the vault
// locks (wipeInput(): from the page's open until a moment after it closed, freed memory is wiped,
// so that the copies the toolkit made of the shown text go with it) and on disposal. UI thread.
#pragma once

#include "common/core/common/LifetimeGuard.h"
#include "plugins/authenticator/viewmodels/AuthenticatorItemModel.h"

#include <QObject>

#include <qcoro/qcorotask.h>

#include <functional>

namespace Veyra::Zentrix::Plugins::Authenticator {

class AuthenticatorManagementPageViewModel final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString authName READ AuthName CONSTANT)
    Q_PROPERTY(QString platform READ Platform CONSTANT)
    Q_PROPERTY(QString accountName READ AccountName CONSTANT)
    Q_PROPERTY(bool hasAccountName READ HasAccountName CONSTANT)
    Q_PROPERTY(bool isSteamAuthenticator READ IsSteamAuthenticator CONSTANT)
    Q_PROPERTY(QString secretText READ SecretText NOTIFY SecretChanged)
    Q_PROPERTY(QString qrImageUrl READ QrImageUrl NOTIFY SecretChanged)

public:
    using Entry = Veyra::Zentrix::Models::AuthenticatorDTO;
    struct Actions {
        std::function<QCoro::Task<bool>()> Authorize;
        std::function<QCoro::Task<void>(Entry)> ExportToken;
        std::function<QCoro::Task<void>(Entry)> ExportMaFile;
        IVaultPrompts* Prompts = nullptr;
    };

    AuthenticatorManagementPageViewModel(AuthenticatorItemModel& item, Actions actions, QObject* parent = nullptr);
    ~AuthenticatorManagementPageViewModel() override;

    QString AuthName() const { return name_; }
    QString Platform() const;
    QString AccountName() const { return account_; }
    bool HasAccountName() const { return !account_.isEmpty(); }
    bool IsSteamAuthenticator() const { return steam_; }
    const QString& SecretText() const noexcept { return secret_; }
    const QString& QrImageUrl() const noexcept { return qr_; }

    Q_INVOKABLE void showDetails() { ShowDetailDataAsync(); }
    Q_INVOKABLE void showQrCode() { ShowQrCodeAsync(false); }
    Q_INVOKABLE void showOtpAuthQrCode() { ShowQrCodeAsync(true); }
    Q_INVOKABLE void exportToken();
    Q_INVOKABLE void exportMaFile();
    Q_INVOKABLE void hideSecret();
    // The page closes (or the vault locks): the shown secret goes, and the clipboard's copy of it
    // (or of a part of it) that this program still offers.
    Q_INVOKABLE void wipeInput();

    QCoro::Task<void> ShowDetailDataAsync();
    QCoro::Task<void> ShowQrCodeAsync(bool otpAuth);

signals:
    void SecretChanged();
    // The Steam details page of this Steam authenticator, after the fresh unlock.
    void steamDetailsRequested(int id);

private:
    Entry entry_;
    QString name_;
    QString account_;
    bool steam_ = false;
    Actions actions_;
    QString secret_;
    QString qr_;
    Veyra::Common::LifetimeGuard alive_;
};

} // namespace Veyra::Zentrix::Plugins::Authenticator
