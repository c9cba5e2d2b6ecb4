// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/authenticator/viewmodels/AuthenticatorItemModel.h"

#include "plugins/authenticator/viewmodels/LiveCode.h"

#include <QDateTime>

namespace Veyra::Zentrix::Plugins::Authenticator {

using Veyra::Zentrix::Models::AuthenticatorPlatform;

// Two switches, visibility and selection, feed UpdateShowCode(), which starts or blanks the card's
// code; tick() then keeps a time-based code current. Every later change of the shown text goes
// through SetCode(), which wipes the text it replaces. Counter-based values bypass the clock and
// advance through ShowNextCounterCodeAsync(). The coroutines that wait on the vault or a prompt
// take a watch on alive_ first and test it before touching the card again. Dispose() ends all of
// this: it blanks the code and wipes the key.
AuthenticatorItemModel::AuthenticatorItemModel(Entry entry, Services services, QObject* parent)
    : QObject(parent), entry_(std::move(entry)), services_(std::move(services)),
      name_(QString::fromStdString(entry_.Name)), code_(QString::fromLatin1(Placeholder))
{
    // tick() and CopyCodeAsync() call the clock without testing it, and calling an empty
    // std::function throws.
    if (!services_.Clock)
        services_.Clock = SystemUnixClock();
}

AuthenticatorItemModel::~AuthenticatorItemModel()
{
    Dispose();
}

QString AuthenticatorItemModel::DisplayName() const
{
    return AuthenticatorDisplayName(name_);
}

int AuthenticatorItemModel::Period() const noexcept
{
    // A missing value or a period of 0 or less counts as 30 seconds; a stored 60 stays 60.
    return entry_.Value && entry_.Value->Period > 0 ? entry_.Value->Period : 30;
}

AuthenticatorPlatform AuthenticatorItemModel::DisplayPlatform() const
{
    // The value decides before the entry's own platform does, so a counter-based token is shown as
    // HOTP whatever Platform() reports.
    if (entry_.Value && IsCounterBased(*entry_.Value))
        return AuthenticatorPlatform::HOTP;
    return entry_.Platform();
}

QString AuthenticatorItemModel::KindText() const
{
    return QString::fromStdString(Veyra::Zentrix::Models::AuthenticatorPlatformName(DisplayPlatform()));
}

QString AuthenticatorItemModel::PlatformIconKey() const
{
    switch (DisplayPlatform()) {
    case AuthenticatorPlatform::Steam:
        return QStringLiteral("Steam");
    case AuthenticatorPlatform::Microsoft:
        return QStringLiteral("Microsoft");
    case AuthenticatorPlatform::BattleNet:
        return QStringLiteral("BattleNet");
    case AuthenticatorPlatform::Google:
        return QStringLiteral("Google");
    case AuthenticatorPlatform::HOTP:
        return QStringLiteral("AuthenticatorHOTP");
    case AuthenticatorPlatform::TOTP:
        return QStringLiteral("AuthenticatorTOTP");
    }
    // Reached by a platform value that none of the cases above names.
    return QStringLiteral("AuthenticatorUnknown");
}

bool AuthenticatorItemModel::IsSteamAuthenticator() const
{
    return dynamic_cast<const VovOzoz::SteamAuthenticator*>(entry_.Value.get()) != nullptr;
}

QString AuthenticatorItemModel::AccountName() const
{
    // The cast gives null for a missing value as well as for another kind of token. Both end in an
    // empty name, which HasAccountName() reads as no account.
    const auto* steam = dynamic_cast<const VovOzoz::SteamAuthenticator*>(entry_.Value.get());
    if (!steam)
        return {};
    const auto name = steam->AccountName();
    return name ? QString::fromStdString(*name) : QString();
}

bool AuthenticatorItemModel::IsCounterBasedItem() const
{
    return entry_.Value && IsCounterBased(*entry_.Value);
}

QString AuthenticatorItemModel::CreatedText() const
{
    // Qt converts the UTC milliseconds to local time here, so the text follows the machine's time
    // zone.
    const auto local = QDateTime::fromMSecsSinceEpoch(entry_.Created.ToUnixTimeMilliseconds());
    return AuthText(u"L10nAuthIdle_DragTooltip", u"{0} · Long press to drag and reorder")
        .replace(QStringLiteral("{0}"), local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

void AuthenticatorItemModel::SetIsSelected(bool selected)
{
    if (selected_ == selected)
        return;
    selected_ = selected;
    emit IsSelectedChanged();
    UpdateShowCode();
}

void AuthenticatorItemModel::setIsVisible(bool visible)
{
    // There is no early return for an unchanged value: a repeated call with true starts a code
    // again that an error had blanked.
    visible_ = visible;
    UpdateShowCode();
}

void AuthenticatorItemModel::UpdateShowCode()
{
    if (visible_ && selected_ && !disposed_)
        EnableShowCode();
    else
        DisableShowCode();
}

void AuthenticatorItemModel::EnableShowCode()
{
    if (!entry_.Value || disposed_ || !visible_)
        return;
    // A counter code does not age, so it is computed only when the card goes from hidden to shown.
    // Showing it again leaves the counter where it is.
    if (IsCounterBasedItem()) {
        if (!showCode_)
            ShowCounterCode();
        return;
    }
    // The flag must be set before tick(), which returns at once while it is false. Calling tick()
    // here fills in the code without waiting for the view's next second.
    if (!showCode_) {
        showCode_ = true;
        emit IsShowCodeChanged();
    }
    tick();
}

void AuthenticatorItemModel::DisableShowCode()
{
    SetCode(QString::fromLatin1(Placeholder), 0);
    if (showCode_) {
        showCode_ = false;
        emit IsShowCodeChanged();
    }
}

void AuthenticatorItemModel::SetCode(QString code, int secondsLeft)
{
    // Within one period the code stays the same but the seconds change, so a running card still
    // signals. Only a call that changes neither is silent.
    if (code_ == code && secondsLeft_ == secondsLeft)
        return;
    // Wiped before the assignment, because afterwards the old buffer can no longer be reached.
    WipeText(code_);
    code_ = std::move(code);
    secondsLeft_ = secondsLeft;
    emit CodeChanged();
}

void AuthenticatorItemModel::tick()
{
    if (!showCode_ || disposed_ || !entry_.Value || IsCounterBasedItem())
        return;
    try {
        auto live = CodeAt(*entry_.Value, services_.Clock());
        if (!live) {
            DisableShowCode();
            return;
        }
        SetCode(QString::fromStdString(live->Code), live->SecondsLeft);
        // SetCode() received its own QString, so this std::string is a second copy of the code and
        // is cleared separately.
        std::fill(live->Code.begin(), live->Code.end(), '\0');
    } catch (const std::exception& e) {
        // This also turns showCode_ off, so later ticks return early and a lasting failure is
        // reported once, not every second. The code is tried again when visibility or selection
        // next runs UpdateShowCode().
        DisableShowCode();
        if (services_.Prompts)
            services_.Prompts->ShowError(AuthText(u"Error_AuthSynchronizationFailed_",
                                                  u"Failed to synchronize with server time when calculating token: {0}")
                                             .replace(QStringLiteral("{0}"), QString::fromUtf8(e.what())));
    }
}

bool AuthenticatorItemModel::ShowCounterCode()
{
    const auto* hotp = dynamic_cast<const VovOzoz::HOTPAuthenticator*>(entry_.Value.get());
    if (!hotp || disposed_)
        return false;
    std::string code;
    try {
        // Computed before any state changes, so a failure never leaves the card marked as showing
        // without a code.
        code = CounterCode(*hotp);
    } catch (const std::exception&) {
        DisableShowCode();
        return false;
    }
    if (!showCode_) {
        showCode_ = true;
        emit IsShowCodeChanged();
    }
    // A counter code has no countdown, hence 0 seconds left.
    SetCode(QString::fromStdString(code), 0);
    std::fill(code.begin(), code.end(), '\0');
    return true;
}

QCoro::Task<bool> AuthenticatorItemModel::ShowNextCounterCodeAsync()
{
    auto* hotp = dynamic_cast<VovOzoz::HOTPAuthenticator*>(entry_.Value.get());
    // counterBusy_ refuses a second request while a save is pending; both would otherwise start
    // from the same counter and store the same next one.
    if (!hotp || counterBusy_ || disposed_)
        co_return false;
    counterBusy_ = true;
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    const auto before = hotp->Counter;
    // The counter is stored before its code is shown: a code the service may accept must never
    // be shown again after a restart.
    auto next = std::shared_ptr<Veyra::Zentrix::Models::AuthenticatorValueDTO>(hotp->Clone());
    auto& advanced = static_cast<VovOzoz::HOTPAuthenticator&>(*next);
    advanced.Counter = before + 1;
    bool saved = false;
    if (services_.SaveEntry) {
        Entry copy = entry_;
        // The copied entry still points to the card's own value. Replacing it with the clone keeps
        // the live counter unchanged while the save runs. With a stored counter of 41, the vault
        // gets 42 while the card stays at 41.
        copy.Value = next;
        saved = co_await services_.SaveEntry(std::move(copy));
    }
    // Tested before counterBusy_ is written, since the card may have been destroyed during the
    // save.
    if (!alive)
        co_return false;
    counterBusy_ = false;
    if (!saved || disposed_)
        co_return false;
    // The live counter follows only after a successful save. If the save is refused, or no
    // SaveEntry is set, the card keeps its old counter and code.
    hotp->Counter = before + 1;
    if (showCode_)
        ShowCounterCode();
    co_return true;
}

void AuthenticatorItemModel::copyCode()
{
    CopyCodeAsync();
}

QCoro::Task<void> AuthenticatorItemModel::CopyCodeAsync()
{
    if (!entry_.Value || disposed_)
        co_return;
    QString code;
    if (const auto* hotp = dynamic_cast<const VovOzoz::HOTPAuthenticator*>(entry_.Value.get())) {
        // The stored counter's code, whether the card shows it or not; copying never advances.
        try {
            auto text = CounterCode(*hotp);
            code = QString::fromStdString(text);
            std::fill(text.begin(), text.end(), '\0');
        } catch (const std::exception&) {
            co_return;
        }
    } else {
        // Computed afresh from the clock, so copying works while the card shows the placeholder.
        const auto live = CodeAt(*entry_.Value, services_.Clock());
        if (!live)
            co_return;
        code = QString::fromStdString(live->Code);
    }
    if (services_.Clipboard)
        services_.Clipboard->CopySecret(code);
    WipeText(code);
    if (services_.Prompts)
        services_.Prompts->ShowSuccess(
            AuthText(u"LocalAuth_Copied_", u"Authenticator copied: {0}").replace(QStringLiteral("{0}"), DisplayName()));
}

void AuthenticatorItemModel::editName()
{
    EditAuthNameAsync();
}

QCoro::Task<void> AuthenticatorItemModel::EditAuthNameAsync()
{
    if (!services_.Prompts || !services_.Rename)
        co_return;
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    const auto text = co_await services_.Prompts->RequestTextAsync(
        AuthText(u"Title_PleaseEnterNewAuthName", u"Please enter a new token name or cancel"), QString(), name_);
    // The card can be disposed of while the prompt is open. A cancelled prompt and an empty name
    // both leave the old name.
    if (!alive || disposed_ || !text || text->isEmpty())
        co_return;
    bool renamed = false;
    try {
        renamed = co_await services_.Rename(entry_, *text);
    } catch (const std::exception& e) {
        if (alive)
            services_.Prompts->ShowError(AuthenticatorHelper::UnsavedText(
                AuthText(u"Auth_TokenNotRenamed_", u"The new name of the token {0} was not saved")
                    .replace(QStringLiteral("{0}"), DisplayName()),
                e, QString()));
        co_return;
    }
    if (!alive || !renamed)
        co_return;
    // The card takes the new name only after the vault has accepted it.
    SetAuthName(*text);
    services_.Prompts->ShowSuccess(
        AuthText(u"Success_LocalAuthUpdateSuccessful", u"The local token name was modified successfully"));
}

void AuthenticatorItemModel::SetAuthName(QString name)
{
    if (name_ == name)
        return;
    name_ = std::move(name);
    // entry_.Name is kept equal to name_, because later saves and renames pass on entry_.
    entry_.Name = name_.toStdString();
    emit AuthNameChanged();
}

void AuthenticatorItemModel::Dispose()
{
    if (disposed_)
        return;
    // Set first, so that slots run by the signals below cannot start the code again. It also makes
    // a second call, such as the destructor's after an explicit Dispose(), do nothing.
    disposed_ = true;
    alive_.End();
    DisableShowCode();
    // Comes last and acts on the value object itself, so whoever shares that pointer loses the key
    // too.
    if (entry_.Value)
        entry_.Value->WipeSecretKey();
}

} // namespace Veyra::Zentrix::Plugins::Authenticator
