// SPDX-License-Identifier: GPL-3.0-or-later
// The export page: how the backup is protected (a password, this user on this machine, or
// nothing after a warning), the fresh unlock of the whole vault, and the backup file itself,
// written atomically with mode 0600. Also the single exports of one authenticator (its backup
// file, and for Steam its ".maFile"): they write secrets too, so they ask for the same fresh unlock
// and show the same warning. UI thread.
#pragma once

#include "plugins/authenticator/viewmodels/AuthenticatorPageServices.h"

#include "common/core/common/LifetimeGuard.h"
#include "plugins/authenticator/core/AuthenticatorHelper.h"

#include <QObject>

#include <qcoro/qcorotask.h>

#include <memory>

namespace Veyra::Zentrix::Plugins::Authenticator {

struct ExportServices {
    std::shared_ptr<AccountPlatformAuthenticatorRepository> Repository;
    std::shared_ptr<AuthenticatorHelper> Helper;
    std::shared_ptr<IVaultPrompts> Prompts;
    std::shared_ptr<IAuthenticatorFiles> Files;
    UnixClock Clock;
};

class AuthenticatorExportViewModel final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool hasPasswordProtection READ HasPasswordProtection WRITE SetHasPasswordProtection NOTIFY Changed)
    Q_PROPERTY(bool hasLocalProtection READ HasLocalProtection WRITE SetHasLocalProtection NOTIFY Changed)
    Q_PROPERTY(QString password READ Password WRITE SetPassword NOTIFY Changed)
    Q_PROPERTY(QString verifyPassword READ VerifyPassword WRITE SetVerifyPassword NOTIFY Changed)
    Q_PROPERTY(bool isExporting READ IsExporting NOTIFY Changed)

public:
    explicit AuthenticatorExportViewModel(ExportServices services, QObject* parent = nullptr);
    ~AuthenticatorExportViewModel() override;

    bool HasPasswordProtection() const noexcept { return hasPassword_; }
    void SetHasPasswordProtection(bool value);
    bool HasLocalProtection() const noexcept { return hasLocal_; }
    void SetHasLocalProtection(bool value);
    const QString& Password() const noexcept { return password_; }
    void SetPassword(const QString& value);
    const QString& VerifyPassword() const noexcept { return verify_; }
    void SetVerifyPassword(const QString& value);
    bool IsExporting() const noexcept { return exporting_; }

    // "ZentraVoridev Authenticators yyyy-MM-dd HHmmssfffffff" in local time.
    QString DefaultFileName() const;

    Q_INVOKABLE void exportTokens() { ExportAsync(); }
    QCoro::Task<void> ExportAsync();

signals:
    void Changed();

private:
    ExportServices services_;
    bool hasPassword_ = false;
    bool hasLocal_ = false;
    QString password_;
    QString verify_;
    bool exporting_ = false;
    Veyra::Common::LifetimeGuard alive_;
};

// The export warning of a file without password or local protection; true when confirmed.
QCoro::Task<bool> ConfirmUnprotectedExportAsync(IVaultPrompts& prompts);

// The ".maFile" of one Steam authenticator, after a fresh unlock and the export warning; written
// atomically with mode 0600. `authorize` is the page's fresh unlock.
QCoro::Task<void> ExportMaFileAsync(ExportServices services, Veyra::Zentrix::Models::AuthenticatorDTO entry,
                                    std::function<QCoro::Task<bool>()> authorize);

// The backup file of one authenticator, without password or local binding ("<name>.mpo"), after a
// fresh unlock and the export warning.
QCoro::Task<void> ExportSingleAsync(ExportServices services, Veyra::Zentrix::Models::AuthenticatorDTO entry,
                                    std::function<QCoro::Task<bool>()> authorize);

} // namespace Veyra::Zentrix::Plugins::Authenticator
