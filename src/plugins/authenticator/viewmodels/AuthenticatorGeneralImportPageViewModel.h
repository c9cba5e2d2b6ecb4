// SPDX-License-Identifier: GPL-3.0-or-later
// The manual import of a Google (12), Microsoft (5) or generic HOTP/TOTP (13) authenticator: a
// pasted secret or otpauth link, a preview code to compare with the service's, a name, and the
// import itself (with the checks of every import). UI thread.
#pragma once

#include "plugins/authenticator/viewmodels/AuthenticatorPageServices.h"

#include "common/core/common/LifetimeGuard.h"
#include "common/core/common/PropertyValue.h"
#include "plugins/authenticator/core/AuthenticatorHelper.h"

#include <QObject>

#include <qcoro/qcorotask.h>

#include <memory>

namespace Veyra::Zentrix::Plugins::Authenticator {

class AuthenticatorGeneralImportPageViewModel final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int platform READ Platform CONSTANT)
    Q_PROPERTY(QString secretCode READ SecretCode WRITE SetSecretCode NOTIFY Changed)
    Q_PROPERTY(QString authenticatorName READ AuthenticatorName WRITE SetAuthenticatorName NOTIFY Changed)
    // 0 HOTP, 1 TOTP.
    Q_PROPERTY(int authType READ AuthType WRITE SetAuthType NOTIFY Changed)
    Q_PROPERTY(int period READ Period WRITE SetPeriod NOTIFY Changed)
    Q_PROPERTY(int codeDigits READ CodeDigits WRITE SetCodeDigits NOTIFY Changed)
    // 0 SHA1, 1 SHA256, 2 SHA512.
    Q_PROPERTY(int hmacType READ HmacType WRITE SetHmacType NOTIFY Changed)
    Q_PROPERTY(QString currentCode READ CurrentCode WRITE SetCurrentCode NOTIFY Changed)

public:
    struct Services {
        std::shared_ptr<AccountPlatformAuthenticatorRepository> Repository;
        std::shared_ptr<AuthenticatorHelper> Helper;
        std::shared_ptr<IVaultPrompts> Prompts;
        std::function<std::optional<CurrentPassword>()> Credentials;
    };

    AuthenticatorGeneralImportPageViewModel(int platform, Services services, QObject* parent = nullptr);
    ~AuthenticatorGeneralImportPageViewModel() override;

    int Platform() const noexcept { return platform_; }
    const QString& SecretCode() const noexcept { return secret_; }
    void SetSecretCode(const QString& value) { Set(secret_, value); }
    // A name has at most MaxNameLength characters (UTF-16 units, as the name box counts them); a
    // longer one, typed or taken from a link, is cut there.
    static constexpr int MaxNameLength = 32;
    const QString& AuthenticatorName() const noexcept { return name_; }
    void SetAuthenticatorName(const QString& value);
    int AuthType() const noexcept { return authType_; }
    void SetAuthType(int value) { Set(authType_, value); }
    int Period() const noexcept { return period_; }
    void SetPeriod(int value) { Set(period_, value); }
    int CodeDigits() const noexcept { return digits_; }
    void SetCodeDigits(int value) { Set(digits_, value); }
    int HmacType() const noexcept { return hmac_; }
    void SetHmacType(int value) { Set(hmac_, value); }
    const QString& CurrentCode() const noexcept { return code_; }
    void SetCurrentCode(const QString& value) { Set(code_, value); }
    bool HasPrepared() const noexcept { return prepared_ != nullptr; }

    // The secret of a pasted text: the otpauth link's (its settings fill the page) or the text
    // without separators; nothing when there is none. A link is read strictly: digits, period,
    // algorithm or counter out of their range make it fail, and LinkError() says what is wrong.
    std::optional<QString> DecodePrivateKey(const QString& text);
    const QString& LinkError() const noexcept { return linkError_; }

    Q_INVOKABLE void generateCode();
    Q_INVOKABLE void importToken() { ImportAsync(); }
    QCoro::Task<void> ImportAsync();

signals:
    void Changed();

private:
    template <class T>
    void Set(T& field, const T& value)
    {
        if (Veyra::Common::SetProperty(field, value)) {
            emit Changed();
        }
    }

    int platform_;
    Services services_;
    QString secret_;
    QString name_;
    int authType_ = 1;
    int period_ = 30;
    int digits_ = 6;
    int hmac_ = 0;
    QString code_ = QStringLiteral("------");
    QString linkError_;
    std::shared_ptr<Veyra::Zentrix::Models::AuthenticatorValueDTO> prepared_;
    Veyra::Common::LifetimeGuard alive_;
};

} // namespace Veyra::Zentrix::Plugins::Authenticator
