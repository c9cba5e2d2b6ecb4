// SPDX-License-Identifier: GPL-3.0-or-later
// One card of the authenticator list: the name, kind and account of one authenticator and its
// code. A time-based code is computed on demand from the injected clock while the card is on
// screen and its show-code switch is on (the card's view asks for it once a second through
// tick()); otherwise the card shows "-----". A counter-based (HOTP) card shows the code of its
// stored counter (the last one the person was given) and moves on only when the person asks for
// the next code: the advanced counter is saved before its code shows.
// Copying puts the current code on the secret clipboard. UI thread.
#pragma once

#include "plugins/authenticator/viewmodels/AuthenticatorPageServices.h"

#include "authenticator-library/AuthenticatorDTO.h"
#include "common/core/common/LifetimeGuard.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace Veyra::Zentrix::Plugins::Authenticator {

class AuthenticatorItemModel final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int id READ Id CONSTANT)
    Q_PROPERTY(QString authName READ AuthName NOTIFY AuthNameChanged)
    Q_PROPERTY(QString displayName READ DisplayName NOTIFY AuthNameChanged)
    Q_PROPERTY(QString code READ Code NOTIFY CodeChanged)
    Q_PROPERTY(int value READ Value NOTIFY CodeChanged)
    Q_PROPERTY(int period READ Period CONSTANT)
    Q_PROPERTY(bool isSelected READ IsSelected WRITE SetIsSelected NOTIFY IsSelectedChanged)
    Q_PROPERTY(bool isShowCode READ IsShowCode NOTIFY IsShowCodeChanged)
    Q_PROPERTY(int displayPlatform READ DisplayPlatformValue CONSTANT)
    Q_PROPERTY(QString kindText READ KindText CONSTANT)
    Q_PROPERTY(QString platformIconKey READ PlatformIconKey CONSTANT)
    Q_PROPERTY(bool isSteamAuthenticator READ IsSteamAuthenticator CONSTANT)
    Q_PROPERTY(bool hasAccountName READ HasAccountName CONSTANT)
    Q_PROPERTY(QString accountName READ AccountName CONSTANT)
    Q_PROPERTY(bool isCounterBased READ IsCounterBasedItem CONSTANT)
    Q_PROPERTY(QString createdText READ CreatedText CONSTANT)

public:
    using Entry = Veyra::Zentrix::Models::AuthenticatorDTO;
    static constexpr const char* Placeholder = "-----";

    struct Services {
        UnixClock Clock;
        ISecretClipboard* Clipboard = nullptr;
        IVaultPrompts* Prompts = nullptr;
        // Stores the entry (the counter of an HOTP value); false when it was not stored.
        std::function<QCoro::Task<bool>(Entry)> SaveEntry;
        // Renames the entry in the vault; false when it was not renamed.
        std::function<QCoro::Task<bool>(Entry, QString)> Rename;
    };

    AuthenticatorItemModel(Entry entry, Services services, QObject* parent = nullptr);
    ~AuthenticatorItemModel() override;

    Entry& AuthData() noexcept { return entry_; }
    const Entry& AuthData() const noexcept { return entry_; }
    int Id() const noexcept { return entry_.Id; }
    const QString& AuthName() const noexcept { return name_; } // as stored
    QString DisplayName() const; // as shown
    const QString& Code() const noexcept { return code_; }
    int Value() const noexcept { return secondsLeft_; }
    int Period() const noexcept;
    bool IsSelected() const noexcept { return selected_; }
    void SetIsSelected(bool selected);
    bool IsShowCode() const noexcept { return showCode_; }
    Veyra::Zentrix::Models::AuthenticatorPlatform DisplayPlatform() const;
    int DisplayPlatformValue() const { return static_cast<int>(DisplayPlatform()); }
    QString KindText() const;
    QString PlatformIconKey() const;
    // A Steam guard authenticator: the card offers the Steam actions.
    bool IsSteamAuthenticator() const;
    // A Steam authenticator whose enrolment data names its account.
    bool HasAccountName() const { return !AccountName().isEmpty(); }
    QString AccountName() const;
    bool IsCounterBasedItem() const;
    QString CreatedText() const;
    bool IsDisposed() const noexcept { return disposed_; }

    // The card is (or is no longer) on screen.
    Q_INVOKABLE void setIsVisible(bool visible);
    // Recomputes a running time-based code from the clock (the card's once-a-second tick).
    Q_INVOKABLE void tick();
    Q_INVOKABLE void copyCode();
    Q_INVOKABLE void editName();
    // A counter-based card: the next code (the counter advances and is saved first).
    Q_INVOKABLE void nextCode() { ShowNextCounterCodeAsync(); }

    QCoro::Task<void> CopyCodeAsync();
    QCoro::Task<void> EditAuthNameAsync();
    // The next code of an HOTP value, stored first; false when the counter could not be stored.
    QCoro::Task<bool> ShowNextCounterCodeAsync();
    // Shows the code of the stored counter of an HOTP value; false when there is none.
    bool ShowCounterCode();
    void SetAuthName(QString name);
    void Dispose();

signals:
    void AuthNameChanged();
    void CodeChanged();
    void IsSelectedChanged();
    void IsShowCodeChanged();

private:
    void UpdateShowCode();
    void EnableShowCode();
    void DisableShowCode();
    void SetCode(QString code, int secondsLeft);

    Entry entry_;
    Services services_;
    QString name_;
    QString code_;
    int secondsLeft_ = 0;
    bool selected_ = false;
    bool visible_ = false;
    bool showCode_ = false;
    bool disposed_ = false;
    bool counterBusy_ = false;
    Veyra::Common::LifetimeGuard alive_;
};

} // namespace Veyra::Zentrix::Plugins::Authenticator
