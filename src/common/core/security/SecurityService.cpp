// SPDX-License-Identifier: GPL-3.0-or-later
// The data-protection service.
#include "common/core/security/SecurityService.h"

#include "common/base/system/Exceptions.h"
#include "common/core/common/ServiceProvider.h"
#include "common/core/security/LittleEndian.h"

#include <QStringDecoder>

#include <string>

namespace Veyra::Common {

namespace {

// Protects bytes by passing them through the embedded layer, then the secondary-password layer,
// then the local layer, as far as the mode asks, and puts the mode in front. Reading takes the
// mode from the marker and undoes the layers in the opposite order. The text methods convert to
// and from UTF-8 around the byte methods, and D, D2 and DB end up in DB2, which reports failure as
// a result code where EB throws for bad arguments.
bool IsBlank(const std::optional<QString>& text)
{
    return !text || text->trimmed().isEmpty();
}

// Mode 1 uses the embedded layer alone, 2 adds local, 3 adds the password, and 4 adds both. The
// numbers are stored in protected values, so changing their meaning makes old data unreadable.
bool UsesSecondaryPassword(int mode)
{
    return mode == 3 || mode == 4;
}

bool UsesLocal(int mode)
{
    return mode == 2 || mode == 4;
}

} // namespace

SecurityService::SecurityService(std::shared_ptr<IEmbeddedAesDataProtectionProvider> embedded,
                                 std::shared_ptr<ILocalDataProtectionProvider> local,
                                 std::shared_ptr<ISecondaryPasswordDataProtectionProvider> secondaryPassword)
    : embedded_(std::move(embedded)), local_(std::move(local)), secondaryPassword_(std::move(secondaryPassword))
{
    if (!embedded_)
        throw ArgumentNullException("embedded");
    if (!local_)
        throw ArgumentNullException("local");
    if (!secondaryPassword_)
        throw ArgumentNullException("secondaryPassword");
}

SecurityService::SecurityService(IServiceProvider& provider)
    : SecurityService(provider.GetRequiredService<IEmbeddedAesDataProtectionProvider>(),
                      provider.GetRequiredService<ILocalDataProtectionProvider>(),
                      provider.GetRequiredService<ISecondaryPasswordDataProtectionProvider>())
{
}

QCoro::Task<std::optional<QByteArray>> SecurityService::E(std::optional<QString> value, EncryptionMode mode,
                                                          std::optional<QString> secondaryPassword)
{
    if (!value || value->isEmpty())
        co_return std::nullopt;
    co_return co_await EB(value->toUtf8(), mode, std::move(secondaryPassword));
}

QCoro::Task<std::optional<QByteArray>> SecurityService::EB(std::optional<QByteArray> value, EncryptionMode mode,
                                                           std::optional<QString> secondaryPassword)
{
    // Returned before the mode and password are checked, so an empty value raises nothing whatever
    // the other arguments are.
    if (!value || value->isEmpty())
        co_return value;
    const int m = static_cast<int>(mode);
    // An enum variable can hold a number without an enumerator, so the range is checked on the
    // integer.
    if (m < 1 || m > 4)
        throw ArgumentOutOfRangeException("encryptionMode",
                                          "Specified argument was out of the range of valid values. Actual value was " +
                                              std::to_string(m) + ".");
    // A password of spaces alone counts as missing here, although the provider itself refuses just
    // an absent or empty one. Trimming serves this test only; the password is passed on with its
    // spaces.
    if (UsesSecondaryPassword(m) && IsBlank(secondaryPassword))
        throw ArgumentNullException("secondaryPassword");

    std::optional<QByteArray> x = embedded_->EB(std::move(value));
    if (UsesSecondaryPassword(m))
        x = secondaryPassword_->EB(std::move(x), secondaryPassword);
    if (UsesLocal(m))
        x = co_await local_->EB(std::move(x));

    // A layer that gives nothing back means no result, not a bare marker, which DB2 would reject
    // as shorter than 5 bytes.
    if (!x || x->isEmpty())
        co_return std::nullopt;
    QByteArray out = LittleEndian::Int32Bytes(m);
    out.append(*x);
    co_return out;
}

QCoro::Task<std::optional<QString>> SecurityService::D(std::optional<QByteArray> value,
                                                       std::optional<QString> secondaryPassword)
{
    // The code is dropped, so an absent text can mean a failure or an empty value; D2 tells them
    // apart.
    auto result = co_await D2(std::move(value), std::move(secondaryPassword));
    co_return std::move(result.first);
}

QCoro::Task<std::pair<std::optional<QString>, DResultCode>>
SecurityService::D2(std::optional<QByteArray> value, std::optional<QString> secondaryPassword)
{
    auto [bytes, code] = co_await DB2(std::move(value), std::move(secondaryPassword));
    if (code != DResultCode::Success || !bytes || bytes->isEmpty())
        co_return std::pair<std::optional<QString>, DResultCode>{std::nullopt, code};
    // Strict decoding: malformed or truncated UTF-8 is a failure, not replacement characters.
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    // decode returns a lazy object and the conversion runs as it becomes a QString, so hasError
    // has to be asked after this line.
    QString text = decoder.decode(*bytes);
    if (decoder.hasError())
        co_return std::pair<std::optional<QString>, DResultCode>{std::nullopt, DResultCode::UTF8GetStringFail};
    co_return std::pair<std::optional<QString>, DResultCode>{std::move(text), DResultCode::Success};
}

QCoro::Task<std::optional<QByteArray>> SecurityService::DB(std::optional<QByteArray> value,
                                                           std::optional<QString> secondaryPassword)
{
    auto result = co_await DB2(std::move(value), std::move(secondaryPassword));
    co_return std::move(result.first);
}

QCoro::Task<std::pair<std::optional<QByteArray>, DResultCode>>
SecurityService::DB2(std::optional<QByteArray> value, std::optional<QString> secondaryPassword)
{
    using Result = std::pair<std::optional<QByteArray>, DResultCode>;
    if (!value || value->isEmpty())
        co_return Result{std::move(value), DResultCode::Success};
    if (value->size() < 5)
        co_return Result{std::nullopt, DResultCode::IncorrectValueFail};
    // A marker of 02 01 00 00 reads as 0x0102 and is masked to mode 2.
    const int mode = LittleEndian::ReadInt32(*value) & 0xFF;
    if (mode < 1 || mode > 4)
        co_return Result{std::nullopt, DResultCode::IncorrectValueFail};
    // Checked before any layer runs, so a missing password is reported even when the local layer
    // would fail too.
    if (UsesSecondaryPassword(mode) && IsBlank(secondaryPassword))
        co_return Result{std::nullopt, DResultCode::SecondaryPasswordFail};

    std::optional<QByteArray> rest = value->sliced(4);
    // Local was applied last, so it comes off first. An exception and an absent result both end in
    // an empty rest, and so in one failure code.
    if (UsesLocal(mode)) {
        try {
            rest = co_await local_->DB(std::move(rest));
        } catch (...) {
            rest.reset();
        }
        if (!rest)
            co_return Result{std::nullopt, DResultCode::LocalFail};
    }
    if (UsesSecondaryPassword(mode)) {
        try {
            rest = secondaryPassword_->DB(std::move(rest), secondaryPassword);
        } catch (...) {
            rest.reset();
        }
        if (!rest)
            co_return Result{std::nullopt, DResultCode::SecondaryPasswordFail};
    }
    std::optional<QByteArray> result;
    try {
        result = embedded_->DB(std::move(rest));
    } catch (...) {
        result.reset();
    }
    if (!result) {
        // Type 0 of the password layer checks nothing but its padding, which a wrong password
        // passes about once in 256 tries and then yields other bytes. After that layer, the
        // embedded layer's key index and padding are what confirm the password, so their refusal
        // is the password's failure: a wrong password never reads as EmbeddedAesFail.
        co_return Result{std::nullopt, UsesSecondaryPassword(mode) ? DResultCode::SecondaryPasswordFail
                                                                   : DResultCode::EmbeddedAesFail};
    }
    co_return Result{std::move(result), DResultCode::Success};
}

} // namespace Veyra::Common
