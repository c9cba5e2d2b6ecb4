// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/authenticator/viewmodels/AuthenticatorManagementPageViewModel.h"

#include "plugins/authenticator/viewmodels/AuthenticatorQrCodes.h"

#include <QClipboard>
#include <QGuiApplication>

namespace Veyra::Zentrix::Plugins::Authenticator {

// Works on its own copy of a card's token and shows its secret either as hex text or as a QR
// image, never both. Each of the two show coroutines awaits Authorize, checks that the dialog
// still exists, builds its result and then replaces whatever was shown. Both results share
// SecretChanged, so the view refreshes text and image together. hideSecret(), wipeInput() and the
// destructor clear them again.
AuthenticatorManagementPageViewModel::AuthenticatorManagementPageViewModel(AuthenticatorItemModel& item,
                                                                           Actions actions, QObject* parent)
    : QObject(parent), entry_(item.AuthData()), name_(item.DisplayName()), account_(item.AccountName()),
      steam_(item.IsSteamAuthenticator()), actions_(std::move(actions))
{
    // Copying the entry copied only the shared pointer. The clone gives the dialog a value object
    // of its own, so the destructor's wipe is not run on the one the card still computes codes
    // from.
    if (entry_.Value)
        entry_.Value = std::shared_ptr<Veyra::Zentrix::Models::AuthenticatorValueDTO>(entry_.Value->Clone());
}

AuthenticatorManagementPageViewModel::~AuthenticatorManagementPageViewModel()
{
    WipeText(secret_);
    WipeText(qr_);
    if (entry_.Value)
        entry_.Value->WipeSecretKey();
}

QString AuthenticatorManagementPageViewModel::Platform() const
{
    return QString::fromStdString(Veyra::Zentrix::Models::AuthenticatorPlatformName(entry_.Platform()));
}

void AuthenticatorManagementPageViewModel::hideSecret()
{
    if (secret_.isEmpty() && qr_.isEmpty())
        return;
    WipeText(secret_);
    WipeText(qr_);
    emit SecretChanged();
}

void AuthenticatorManagementPageViewModel::wipeInput()
{
    // The clipboard belongs to the GUI application, so it is asked for only when one is running;
    // otherwise just the shown secret is wiped.
    if (auto* clipboard =
            qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr) {
        for (const auto mode : {QClipboard::Clipboard, QClipboard::Selection}) {
            // Text owned by another program is neither read nor cleared. The clipboard and the
            // mouse selection are owned separately, so each is tested by itself.
            if (mode == QClipboard::Clipboard ? !clipboard->ownsClipboard() : !clipboard->ownsSelection())
                continue;
            QString held = clipboard->text(mode);
            // The test also matches a part of the secret: with "A1B2C3" shown, a copied "B2C" is
            // cleared. It needs secret_ intact, so hideSecret() has to come after this loop.
            if (!held.isEmpty() && !secret_.isEmpty() && secret_.contains(held))
                clipboard->clear(mode);
            WipeText(held);
        }
    }
    hideSecret();
}

QCoro::Task<void> AuthenticatorManagementPageViewModel::ShowDetailDataAsync()
{
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    // Without an Authorize action nothing is shown. The watch is tested last, after the wait and
    // before any member is read again.
    if (!actions_.Authorize || !co_await actions_.Authorize() || !alive)
        co_return;
    // A Steam token shows no key here; the request is passed on by id.
    if (steam_) {
        emit steamDetailsRequested(entry_.Id);
        co_return;
    }
    if (!entry_.Value || !entry_.Value->SecretKey)
        co_return;
    // Written in place into a text of its final size: no partial copy is left in a freed buffer.
    const auto& key = *entry_.Value->SecretKey;
    // Two digits per byte: a key of 20 bytes gives 40 characters.
    QString hex(static_cast<qsizetype>(key.size()) * 2, Qt::Uninitialized);
    constexpr char16_t digits[] = u"0123456789ABCDEF";
    auto* out = hex.data();
    for (const auto b : key) {
        // The mask keeps the value within 0 to 255, so both halves index the sixteen digits. A
        // byte of 0xAF gives 10 and 15, written as "AF".
        const auto value = static_cast<unsigned>(b) & 0xFFu;
        *out++ = QChar(digits[value >> 4]);
        *out++ = QChar(digits[value & 0xFu]);
    }
    WipeText(qr_);
    WipeText(secret_);
    secret_ = std::move(hex);
    emit SecretChanged();
}

QCoro::Task<void> AuthenticatorManagementPageViewModel::ShowQrCodeAsync(bool otpAuth)
{
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    if (!actions_.Authorize || !co_await actions_.Authorize() || !alive || !entry_.Value)
        co_return;
    QrImage image;
    // The otpauth form encodes a URL as text, the other one the program's own payload as bytes.
    // Either source holds the secret and is wiped once the image is rendered.
    if (otpAuth) {
        auto url =
            QString::fromStdString(Veyra::Zentrix::Models::ToUrl(Veyra::Zentrix::Models::ToExport(entry_, true)));
        image = RenderQrText(url);
        WipeText(url);
    } else {
        auto payload = QrPayload(entry_);
        image = RenderQrBytes(payload);
        std::fill(payload.begin(), payload.end(), std::byte{0});
    }
    // Excess length gets its own message because another export method can help; other failures
    // show the renderer's error. Both return before the wipes below, so a secret already on screen
    // stays there.
    if (image.State == QrImage::Status::TooLong) {
        if (actions_.Prompts)
            actions_.Prompts->ShowError(
                AuthText(u"AuthLocal_ExportToQRCodeTooLongErrorTip",
                         u"The data length exceeds the maximum QR code value, please try another "
                         u"export method or a single export"));
        co_return;
    }
    if (image.State != QrImage::Status::Ok) {
        if (actions_.Prompts)
            actions_.Prompts->ShowError(image.Error);
        co_return;
    }
    WipeText(secret_);
    WipeText(qr_);
    qr_ = PngDataUrl(image.Image);
    emit SecretChanged();
}

void AuthenticatorManagementPageViewModel::exportToken()
{
    if (actions_.ExportToken)
        actions_.ExportToken(entry_);
}

void AuthenticatorManagementPageViewModel::exportMaFile()
{
    // Does nothing for a token that is not a Steam one, even when the action is set.
    if (steam_ && actions_.ExportMaFile)
        actions_.ExportMaFile(entry_);
}

} // namespace Veyra::Zentrix::Plugins::Authenticator
