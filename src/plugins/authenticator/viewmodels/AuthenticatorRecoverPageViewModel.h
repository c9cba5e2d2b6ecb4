// SPDX-License-Identifier: GPL-3.0-or-later
// The cloud recovery dialog: the authenticators deleted from the cloud backup and not yet
// recovered, and the restore of the ticked ones there (they reach this computer with the next
// cloud synchronisation). UI thread.
#pragma once

#include "common/core/common/LifetimeGuard.h"
#include "plugins/authenticator/viewmodels/AuthenticatorPageServices.h"

#include <QObject>
#include <QVariantList>

#include <qcoro/qcorotask.h>

#include <memory>

namespace Veyra::Zentrix::Plugins::Authenticator {

class AuthenticatorRecoverPageViewModel final : public QObject
{
    Q_OBJECT
    // One map per entry: name, remarks, selected.
    Q_PROPERTY(QVariantList deleteBackups READ DeleteBackups NOTIFY Changed)
    Q_PROPERTY(bool isLoading READ IsLoading NOTIFY Changed)

public:
    struct Entry {
        Veyra::Common::Guid Id;
        QString Name;
        QString Remarks;
        bool IsSelected = false;
    };

    AuthenticatorRecoverPageViewModel(std::shared_ptr<IAuthenticatorCloudBackup> cloud,
                                      std::shared_ptr<IVaultPrompts> prompts, QString answer,
                                      QObject* parent = nullptr);
    ~AuthenticatorRecoverPageViewModel() override;

    const std::vector<Entry>& Entries() const noexcept { return entries_; }
    QVariantList DeleteBackups() const;
    bool IsLoading() const noexcept { return loading_; }
    Q_INVOKABLE void setSelected(int index, bool selected);
    Q_INVOKABLE void recover() { RecoverAsync(); }

    QCoro::Task<void> InitializeAsync();
    QCoro::Task<void> RecoverAsync();

signals:
    void Changed();

private:
    std::shared_ptr<IAuthenticatorCloudBackup> cloud_;
    std::shared_ptr<IVaultPrompts> prompts_;
    QString answer_;
    std::vector<Entry> entries_;
    bool loading_ = true;
    Veyra::Common::LifetimeGuard alive_;
};

} // namespace Veyra::Zentrix::Plugins::Authenticator
