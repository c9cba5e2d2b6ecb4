// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/web-acceleration/viewmodels/ProxySettingsPageViewModel.h"

#include "common/core/common/PropertyValue.h"
#include "plugin-api/PluginTexts.h"
#include "plugins/accelerator/web-acceleration/services/ProxySettings.h"

#include <QHostAddress>

#include <algorithm>
#include <mutex>

namespace Veyra::Zentrix::Plugins::Accelerator {

namespace {

std::uint16_t ClampPort(int value, int minimum)
{
    // Clamped before the cast, which would otherwise wrap: 70000 becomes 65535, not 4464.
    return static_cast<std::uint16_t>(std::clamp(value, minimum, 65535));
}

QString OrEmpty(const std::optional<QString>& text)
{
    return text.value_or(QString());
}

std::optional<QString> EmptyAsNone(const QString& text)
{
    // Counterpart of OrEmpty: a cleared field is stored as no value and reads back as empty text.
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

} // namespace

ProxySettingsWindowViewModel::ProxySettingsWindowViewModel(std::function<void(Common::ToastIcon, const QString&)> toast,
                                                           QObject* parent)
    : QObject(parent), toast_(std::move(toast))
{
    // Runs in the constructor, so the migration is done before a control can read or change a
    // setting through this object.
    ProxySettings::MigrateDnsServerList();
}

QString ProxySettingsWindowViewModel::Title() const
{
    return PluginTexts::Get(u"CommunityFix_ProxySettings", u"Proxy settings");
}

QString ProxySettingsWindowViewModel::text(const QString& key, const QString& english) const
{
    return PluginTexts::Get(key, english);
}

QString ProxySettingsWindowViewModel::SystemProxyIp() const
{
    return OrEmpty(ProxySettings::SystemProxyIp().Value());
}

bool ProxySettingsWindowViewModel::IsExposedAddress(const QString& address)
{
    const QString trimmed = address.trimmed();
    if (trimmed.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) {
        return false;
    }
    QHostAddress parsed;
    if (!parsed.setAddress(trimmed)) {
        // Not an address: the accelerator refuses it; nothing is exposed by storing it.
        return false;
    }
    return !parsed.isLoopback();
}

void ProxySettingsWindowViewModel::StoreAddress(const QString& address)
{
    // Stores without any check of its own: the callers pass either an address that is not exposed
    // or one the user has confirmed.
    ProxySettings::SystemProxyIp().SetValue(address);
    emit SettingsChanged();
}

void ProxySettingsWindowViewModel::requestSystemProxyIp(const QString& address)
{
    const QString trimmed = address.trimmed();
    // Choosing the address in force changes nothing but withdraws an open warning. This holds for
    // an exposed address too, as it is stored already.
    if (trimmed == SystemProxyIp()) {
        cancelExposedAddress();
        return;
    }
    if (IsExposedAddress(trimmed)) {
        // Only remembered here; the stored address stays in force until confirmExposedAddress. A
        // second exposed choice replaces the first.
        if (Veyra::Common::SetProperty(pending_, trimmed)) {
            emit PendingAddressChanged();
        }
        return;
    }
    // An open warning is dropped first, so that a later confirmation cannot overwrite the address
    // stored now.
    cancelExposedAddress();
    StoreAddress(trimmed);
}

void ProxySettingsWindowViewModel::confirmExposedAddress()
{
    if (pending_.isEmpty()) {
        return;
    }
    // Copied because pending_ is cleared before the store; listeners of SettingsChanged then
    // already find that no confirmation is needed.
    const QString address = pending_;
    pending_.clear();
    emit PendingAddressChanged();
    StoreAddress(address);
}

void ProxySettingsWindowViewModel::cancelExposedAddress()
{
    if (!pending_.isEmpty()) {
        pending_.clear();
        emit PendingAddressChanged();
    }
}

void ProxySettingsWindowViewModel::resetSettings()
{
    {
        // Held over all the writes, so code that takes the same lock does not meet half-reset
        // settings. The block ends before the signals and the toast, which run without the lock.
        std::lock_guard lock(Client::SettingsPropertyBase<>::GetSynchronizationRoot<ProxySettingsFile_>());
        // ProxyBeforeDNSCheck and the TwoLevelAgent settings are not part of the reset and keep
        // their values.
        ProxySettings::SystemProxyIp().Reset(false);
        ProxySettings::ProxyMasterDns().Reset(false);
        ProxySettings::SystemProxyPortId().Reset(false);
        ProxySettings::ProgramStartupRunProxy().Reset(false);
        ProxySettings::EnableHttpProxyToHttps().Reset(false);
        ProxySettings::OnlyEnableProxyScript().Reset(false);
        // The stored default listens on every interface; a reset returns to this machine only.
        // This write saves the whole file once.
        ProxySettings::SystemProxyIp().SetValue(QString::fromLatin1(LoopbackAddress));
    }
    // An address still waiting for confirmation would otherwise survive the reset and could be
    // stored afterwards.
    cancelExposedAddress();
    emit SettingsChanged();
    // The callback may be empty, and calling an empty std::function throws.
    if (toast_) {
        toast_(Common::ToastIcon::Success, PluginTexts::Get(u"L10nAccel_145", u"Reset successfully"));
    }
}

int ProxySettingsWindowViewModel::SystemProxyPort() const
{
    return ProxySettings::SystemProxyPortId().Value();
}
void ProxySettingsWindowViewModel::SetSystemProxyPort(int value)
{
    ProxySettings::SystemProxyPortId().SetValue(ClampPort(value, 0));
    // One signal serves all the settings, so each bound control reads its value again. A port
    // entered as 70000 thus shows as the 65535 that was stored.
    emit SettingsChanged();
}
bool ProxySettingsWindowViewModel::ProgramStartupRunProxy() const
{
    return ProxySettings::ProgramStartupRunProxy().Value();
}
void ProxySettingsWindowViewModel::SetProgramStartupRunProxy(bool value)
{
    ProxySettings::ProgramStartupRunProxy().SetValue(value);
    emit SettingsChanged();
}
bool ProxySettingsWindowViewModel::EnableHttpProxyToHttps() const
{
    return ProxySettings::EnableHttpProxyToHttps().Value();
}
void ProxySettingsWindowViewModel::SetEnableHttpProxyToHttps(bool value)
{
    ProxySettings::EnableHttpProxyToHttps().SetValue(value);
    emit SettingsChanged();
}
bool ProxySettingsWindowViewModel::ProxyBeforeDnsCheck() const
{
    return ProxySettings::ProxyBeforeDNSCheck().Value();
}
void ProxySettingsWindowViewModel::SetProxyBeforeDnsCheck(bool value)
{
    ProxySettings::ProxyBeforeDNSCheck().SetValue(value);
    emit SettingsChanged();
}
bool ProxySettingsWindowViewModel::OnlyEnableProxyScript() const
{
    return ProxySettings::OnlyEnableProxyScript().Value();
}
void ProxySettingsWindowViewModel::SetOnlyEnableProxyScript(bool value)
{
    ProxySettings::OnlyEnableProxyScript().SetValue(value);
    emit SettingsChanged();
}
bool ProxySettingsWindowViewModel::TwoLevelAgentEnable() const
{
    return ProxySettings::TwoLevelAgentEnable().Value();
}
void ProxySettingsWindowViewModel::SetTwoLevelAgentEnable(bool value)
{
    ProxySettings::TwoLevelAgentEnable().SetValue(value);
    emit SettingsChanged();
}
int ProxySettingsWindowViewModel::TwoLevelAgentProxyType() const
{
    return static_cast<int>(ProxySettings::TwoLevelAgentProxyType().Value());
}
void ProxySettingsWindowViewModel::SetTwoLevelAgentProxyType(int value)
{
    // The page passes a plain int; clamping before the cast keeps the stored type within 0 to 2,
    // so 5 becomes 2 and -1 becomes 0.
    ProxySettings::TwoLevelAgentProxyType().SetValue(static_cast<ExternalProxyType>(std::clamp(value, 0, 2)));
    emit SettingsChanged();
}
QString ProxySettingsWindowViewModel::TwoLevelAgentIp() const
{
    return OrEmpty(ProxySettings::TwoLevelAgentIp().Value());
}
void ProxySettingsWindowViewModel::SetTwoLevelAgentIp(const QString& value)
{
    // Stored as entered, with no trimming and no warning: the exposure check concerns only the
    // address the local proxy listens on.
    ProxySettings::TwoLevelAgentIp().SetValue(value);
    emit SettingsChanged();
}
int ProxySettingsWindowViewModel::TwoLevelAgentPort() const
{
    return ProxySettings::TwoLevelAgentPortId().Value();
}
void ProxySettingsWindowViewModel::SetTwoLevelAgentPort(int value)
{
    // The lower bound is 80 here, against 0 for the listening port: an entry of 0 or 79 is stored
    // as 80.
    ProxySettings::TwoLevelAgentPortId().SetValue(ClampPort(value, 80));
    emit SettingsChanged();
}
QString ProxySettingsWindowViewModel::TwoLevelAgentUserName() const
{
    return OrEmpty(ProxySettings::TwoLevelAgentUserName().Value());
}
void ProxySettingsWindowViewModel::SetTwoLevelAgentUserName(const QString& value)
{
    // Clearing the field removes the user name instead of storing an empty one; the getter returns
    // empty text for both.
    ProxySettings::TwoLevelAgentUserName().SetValue(EmptyAsNone(value));
    emit SettingsChanged();
}
QString ProxySettingsWindowViewModel::TwoLevelAgentPassword() const
{
    return OrEmpty(ProxySettings::TwoLevelAgentPassword().Value());
}
void ProxySettingsWindowViewModel::SetTwoLevelAgentPassword(const QString& value)
{
    // Same rule as for the user name, so the two can be removed independently of each other.
    ProxySettings::TwoLevelAgentPassword().SetValue(EmptyAsNone(value));
    emit SettingsChanged();
}

} // namespace Veyra::Zentrix::Plugins::Accelerator
