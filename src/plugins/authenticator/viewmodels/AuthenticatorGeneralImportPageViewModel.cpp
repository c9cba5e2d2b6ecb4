// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/authenticator/viewmodels/AuthenticatorGeneralImportPageViewModel.h"

#include "plugins/authenticator/viewmodels/AuthenticatorImportFormats.h"
#include "plugins/authenticator/viewmodels/AuthenticatorImportPageViewModel.h"

#include "authenticator-library/AuthenticatorDTO.h"
#include "authenticator-library/Base32.h"
#include "common/base/system/DateTimeOffset.h"

#include <QRegularExpression>
#include <algorithm>

namespace Veyra::Zentrix::Plugins::Authenticator {

using Veyra::Zentrix::Models::AuthenticatorPlatform;

// Turns a pasted secret or otpauth link into an authenticator that can be compared with its
// service and then stored. generateCode() passes the text through DecodePrivateKey(), builds the
// value for the platform and keeps it in prepared_ beside the preview code it shows. ImportAsync()
// refuses to run until prepared_ and a name exist, so a preview has to come first. A link also
// fills type, period, digits, algorithm and name through the setters, and generateCode() reads the
// settings from those fields afterwards.
AuthenticatorGeneralImportPageViewModel::AuthenticatorGeneralImportPageViewModel(int platform, Services services,
                                                                                 QObject* parent)
    : QObject(parent), platform_(platform), services_(std::move(services))
{
}

AuthenticatorGeneralImportPageViewModel::~AuthenticatorGeneralImportPageViewModel()
{
    WipeText(secret_);
    if (prepared_)
        prepared_->WipeSecretKey();
}

void AuthenticatorGeneralImportPageViewModel::SetAuthenticatorName(const QString& value)
{
    // The cut can fall inside a surrogate pair: if the units at 31 and 32 form one character, a
    // cut at 32 would end on its first half, so the name ends at 31 units instead.
    qsizetype length = std::min<qsizetype>(value.size(), MaxNameLength);
    // A character of two units is kept whole or left out.
    if (length < value.size() && length > 0 && value.at(length - 1).isHighSurrogate())
        --length;
    Set(name_, value.left(length));
}

std::optional<QString> AuthenticatorGeneralImportPageViewModel::DecodePrivateKey(const QString& text)
{
    static const QRegularExpression separators(QStringLiteral("[^0-9a-z]"), QRegularExpression::CaseInsensitiveOption);
    // Cleared on each call, because generateCode() tells a refused link from a bad bare secret by
    // whether this text is empty.
    linkError_.clear();
    const QString trimmed = text.trimmed();
    if (!trimmed.startsWith(QStringLiteral("otpauth:"), Qt::CaseInsensitive)) {
        // Bare secrets lose whatever is not a letter or digit: "abcd-efgh 2345" becomes
        // "abcdefgh2345". Letter case is kept here; generateCode() raises it before the Base32
        // decoding.
        QString bare = text;
        bare.remove(separators);
        if (bare.isEmpty())
            return std::nullopt;
        return bare;
    }
    const auto refuse = [this](const QString& reason) {
        linkError_ = AuthText(u"Auth_OtpAuthRefused_", u"The otpauth link cannot be imported: {0}")
                         .replace(QStringLiteral("{0}"), reason);
    };
    Veyra::Zentrix::Models::AuthenticatorExportDTO record;
    try {
        record = Veyra::Zentrix::Models::ParseOtpAuthUrl(trimmed.toStdString());
    } catch (const Veyra::Zentrix::Models::OtpAuthUrlException& e) {
        refuse(OtpAuthProblemText(e.Problem()));
        return std::nullopt;
    }
    const bool hotp = record.Platform == AuthenticatorPlatform::HOTP;
    if (!hotp && record.Platform != AuthenticatorPlatform::TOTP) {
        refuse(AuthText(u"Auth_OtpAuthOtherKind",
                        u"The otpauth link is of another kind of token; import it with its own method."));
        return std::nullopt;
    }
    SetAuthType(hotp ? 0 : 1);
    // The counter travels in the code field: generateCode() parses code_ as the starting counter
    // of a HOTP token. A TOTP link leaves that field alone.
    if (hotp)
        SetCurrentCode(QString::number(record.Counter));
    SetPeriod(record.Period > 0 ? record.Period : 30);
    SetCodeDigits(record.CodeDigits);
    SetHmacType(static_cast<int>(record.HMACType));
    const QString label = QString::fromStdString(record.Name);
    const QString issuer = QString::fromStdString(record.Issuer.value_or(std::string()));
    // Issuer "Example" with label "bob" gives "Example (bob)"; with one of them empty the other
    // stands alone. SetAuthenticatorName() then applies the length limit.
    if (!issuer.isEmpty())
        SetAuthenticatorName(label.isEmpty() ? issuer : issuer + QStringLiteral(" (") + label + QLatin1Char(')'));
    else
        SetAuthenticatorName(label);
    // The link's key is encoded again so that both kinds of input leave here as Base32 text. The
    // byte and string copies made on the way are overwritten before returning.
    std::string base32 = VovOzoz::Base32::Encode(*record.SecretKey);
    std::fill(record.SecretKey->begin(), record.SecretKey->end(), std::uint8_t{0});
    QString secret = QString::fromStdString(base32);
    std::fill(base32.begin(), base32.end(), '\0');
    return secret;
}

void AuthenticatorGeneralImportPageViewModel::generateCode()
{
    auto& prompts = *services_.Prompts;
    if (secret_.isEmpty()) {
        prompts.ShowSuccess(AuthText(u"Info_PleaseEnterImportText", u"Please enter the \"Import text\"."));
        return;
    }
    auto secret = DecodePrivateKey(secret_);
    if (!linkError_.isEmpty()) {
        prompts.ShowError(linkError_);
        return;
    }
    if (!secret || secret->isEmpty()) {
        prompts.ShowError(AuthText(u"LocalAuth_Import_DecodePrivateKeyError",
                                   u"{0} Key parsing failed, please check whether the key is correct")
                              .replace(QStringLiteral("{0}"),
                                       QString::fromStdString(Veyra::Zentrix::Models::AuthenticatorPlatformName(
                                           static_cast<AuthenticatorPlatform>(platform_)))));
        return;
    }
    // From here the secret lives in base32, which is overwritten on the ordinary path, on the
    // early return below and in the catch block. A new exit from this block has to do the same.
    std::string base32 = secret->toUpper().toStdString();
    WipeText(secret);
    try {
        std::shared_ptr<Veyra::Zentrix::Models::AuthenticatorValueDTO> value;
        std::optional<std::int64_t> hotpCounter;
        if (platform_ == 5 || platform_ == 12) {
            std::shared_ptr<VovOzoz::GoogleAuthenticator> google =
                platform_ == 5 ? std::make_shared<VovOzoz::MicrosoftAuthenticator>()
                               : std::make_shared<VovOzoz::GoogleAuthenticator>();
            google->CodeDigits = 6;
            google->Period = 30;
            google->Enroll(base32);
            // A time difference of exactly 0 after Enroll() is taken to mean that the server was
            // not reached; nothing is prepared then.
            if (google->ServerTimeDiff() == 0) {
                prompts.ShowError(AuthText(u"Error_CannotConnectGoogleServer", u"Error_CannotConnectGoogleServer"));
                std::fill(base32.begin(), base32.end(), '\0');
                return;
            }
            value = google;
        } else if (platform_ == 13 && authType_ == 1) {
            auto totp = std::make_shared<VovOzoz::TOTPAuthenticator>();
            totp->SetSecretKey(VovOzoz::Base32::Decode(base32));
            value = totp;
        } else if (platform_ == 13) {
            bool ok = false;
            auto counter = code_.trimmed().toLongLong(&ok);
            auto hotp = std::make_shared<VovOzoz::HOTPAuthenticator>();
            // Text that is no number, such as the initial "------", and negative numbers start the
            // counter at 0; "42" starts it at 42.
            hotp->Enroll(base32, ok && counter >= 0 ? counter : 0);
            hotpCounter = hotp->Counter;
            value = hotp;
        }
        std::fill(base32.begin(), base32.end(), '\0');
        // Still null when platform_ is none of 5, 12 and 13.
        if (!value) {
            prompts.ShowSuccess(AuthText(u"L10nAuthIdle_Text080", u"Import failed. Check that the data is correct."));
            return;
        }
        // The page's algorithm, digits and period apply to the generic platform alone; they must
        // be set before the preview code is calculated below.
        if (platform_ == 13) {
            value->HMACType = static_cast<Veyra::Zentrix::Models::HMACTypes>(hmac_);
            value->CodeDigits = digits_;
            value->Period = period_;
        }
        // A counter token shows the code of the counter it was given (not the next one): the
        // stored counter is then the last one used, and the card goes on from there.
        auto code = hotpCounter ? value->CalculateCode(true, *hotpCounter) : value->CurrentCode();
        // Assigned after the code was calculated, so a throw above cannot leave a half-configured
        // value ready for import.
        prepared_ = value;
        SetCurrentCode(QString::fromStdString(code));
        std::fill(code.begin(), code.end(), '\0');
    } catch (const std::exception& e) {
        std::fill(base32.begin(), base32.end(), '\0');
        prompts.ShowError(QString::fromUtf8(e.what()));
    }
}

QCoro::Task<void> AuthenticatorGeneralImportPageViewModel::ImportAsync()
{
    auto& prompts = *services_.Prompts;
    if (!prepared_) {
        prompts.ShowSuccess(AuthText(u"Info_PleaseVerifyFirstAuthCode",
                                     u"Please verify that the token Code is correct before clicking Import."));
        co_return;
    }
    if (name_.isEmpty()) {
        prompts.ShowWarning(AuthText(u"Warning_PleaseEnterAuthName", u"Please enter a token name"));
        co_return;
    }
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    Veyra::Zentrix::Models::AuthenticatorDTO entry;
    entry.Name =
        Veyra::Zentrix::Models::AuthenticatorPlatformName(prepared_->Platform()) + "(" + name_.toStdString() + ")";
    // The entry gets a clone, since prepared_ stays with the page and its key is wiped when the
    // page is destroyed.
    entry.Value = std::shared_ptr<Veyra::Zentrix::Models::AuthenticatorValueDTO>(prepared_->Clone());
    entry.Created = Veyra::Common::DateTimeOffset::Now();
    const QString shownName = AuthenticatorDisplayName(QString::fromStdString(entry.Name));
    // An open vault session supplies its keys without a question. Otherwise the helper asks, and a
    // cancelled or failed answer ends the import silently.
    std::optional<CurrentPassword> credentials = services_.Credentials ? services_.Credentials() : std::nullopt;
    if (!credentials) {
        auto asked = co_await services_.Helper->GetCurrentPasswordAsync();
        if (!alive || !asked.Success)
            co_return;
        credentials = std::move(asked);
    }
    const auto stored =
        co_await StoreImportedAsync(*services_.Repository, *services_.Helper, prompts, std::move(entry), *credentials);
    if (!alive)
        co_return;
    // The success message needs both a result and a true value in it; other outcomes show nothing
    // from here.
    if (stored && *stored)
        prompts.ShowSuccess(AuthText(u"ModelContent_ImportSuccessful_", u"{0} imported successfully")
                                .replace(QStringLiteral("{0}"), shownName));
}

} // namespace Veyra::Zentrix::Plugins::Authenticator
