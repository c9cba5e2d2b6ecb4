// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/web-acceleration/viewmodels/DnsListEditorViewModel.h"

#include "common/core/common/PropertyValue.h"
#include "plugin-api/PluginTexts.h"
#include "plugins/accelerator/web-acceleration/services/ProxySettings.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QUrl>

namespace Veyra::Zentrix::Plugins::Accelerator {

DnsListEditorViewModel::DnsListEditorViewModel(QObject* parent) : QObject(parent)
{
    ProxySettings::MigrateDnsServerList();
    auto& property = ProxySettings::ProxyMasterDns();
    subscription_ = property.Subscribe([this](const std::optional<QString>&) { Reload(); });
    Reload();
}

DnsListEditorViewModel::~DnsListEditorViewModel()
{
    if (subscription_) {
        subscription_->Dispose();
    }
}

DnsListEditorViewModel& DnsListEditorViewModel::Instance()
{
    static DnsListEditorViewModel* instance = new DnsListEditorViewModel();
    return *instance;
}

QString DnsListEditorViewModel::text(const QString& key, const QString& english) const
{
    return PluginTexts::Get(key, english);
}

QStringList DnsListEditorViewModel::Split(const QString& text)
{
    static const QRegularExpression lineBreaks(QStringLiteral("[\r\n]"));
    QStringList entries;
    for (const QString& part : text.split(lineBreaks, Qt::SkipEmptyParts)) {
        const QString trimmed = part.trimmed();
        if (!trimmed.isEmpty()) {
            entries.push_back(trimmed);
        }
    }
    return entries;
}

bool DnsListEditorViewModel::IsValidEntry(const QString& entry)
{
    if (entry.compare(QLatin1String(SystemDefault), Qt::CaseInsensitive) == 0) {
        return true;
    }
    if (QHostAddress address; address.setAddress(entry)) {
        return true;
    }
    const QUrl url(entry, QUrl::StrictMode);
    return url.isValid() && !url.isRelative() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

void DnsListEditorViewModel::SetInput(const QString& value)
{
    if (Veyra::Common::SetProperty(input_, value)) {
        emit InputChanged();
    }
}

void DnsListEditorViewModel::SetError(const QString& value)
{
    if (Veyra::Common::SetProperty(error_, value)) {
        emit ErrorChanged();
    }
}

void DnsListEditorViewModel::SetSelectedIndex(int value)
{
    if (selectedIndex_ != value) {
        selectedIndex_ = value;
        emit SelectedIndexChanged();
        emit CommandsChanged();
    }
}

void DnsListEditorViewModel::SetServers(QStringList servers)
{
    if (servers_ != servers) {
        servers_ = std::move(servers);
        emit ServersChanged();
        emit CommandsChanged();
    }
}

void DnsListEditorViewModel::Reload()
{
    auto& property = ProxySettings::ProxyMasterDns();
    QString text = property.Value().value_or(QString());
    if (text.trimmed().isEmpty()) {
        text = property.Default().value_or(QString());
    }
    const int remembered = selectedIndex_;
    QStringList servers = Split(text);
    const int count = static_cast<int>(servers.size());
    SetServers(std::move(servers));
    SetSelectedIndex(remembered < count ? remembered : count - 1);
}

void DnsListEditorViewModel::openManager()
{
    SetInput(QString());
    SetError(QString());
    SetSelectedIndex(servers_.isEmpty() ? -1 : 0);
}

void DnsListEditorViewModel::add()
{
    QString entry = input_.trimmed();
    if (entry.contains(QLatin1Char('\r')) || entry.contains(QLatin1Char('\n'))) {
        SetError(PluginTexts::Get(u"L10nAccel_128", u"Only one server address can be added at a time."));
        return;
    }
    if (!IsValidEntry(entry)) {
        SetError(PluginTexts::Get(u"L10nAccel_129",
                                  u"Enter a valid IPv4, IPv6, or HTTPS DoH address, or select System Default."));
        return;
    }
    if (entry.compare(QLatin1String(SystemDefault), Qt::CaseInsensitive) == 0) {
        entry = QLatin1String(SystemDefault);
    }
    AddValue(entry);
    SetInput(QString());
}

void DnsListEditorViewModel::addSystemDefault()
{
    AddValue(QLatin1String(SystemDefault));
}

void DnsListEditorViewModel::AddValue(const QString& entry)
{
    SetError(QString());
    QStringList servers = servers_;
    servers.push_back(entry);
    SetServers(std::move(servers));
    SetSelectedIndex(static_cast<int>(servers_.size()) - 1);
    Save();
}

void DnsListEditorViewModel::remove()
{
    if (!CanRemove()) {
        SetError(PluginTexts::Get(u"L10nAccel_130", u"Select a server first."));
        return;
    }
    const int old = selectedIndex_;
    QStringList servers = servers_;
    servers.removeAt(old);
    const int count = static_cast<int>(servers.size());
    SetServers(std::move(servers));
    SetSelectedIndex(std::min(old, count - 1));
    SetError(QString());
    Save();
}

void DnsListEditorViewModel::Move(int direction)
{
    const int count = static_cast<int>(servers_.size());
    const int target = selectedIndex_ + direction;
    if (selectedIndex_ < 0 || selectedIndex_ >= count || target < 0 || target >= count) {
        return;
    }
    QStringList servers = servers_;
    servers.move(selectedIndex_, target);
    SetServers(std::move(servers));
    SetSelectedIndex(target);
    SetError(QString());
    Save();
}

void DnsListEditorViewModel::Save()
{
    auto& property = ProxySettings::ProxyMasterDns();
    const QString value =
        servers_.isEmpty() ? property.Default().value_or(QString()) : servers_.join(QLatin1Char('\n'));
    // SetValue does nothing for an unchanged value and stores the default as absent; its change
    // event reloads the list.
    property.SetValue(value);
    if (servers_.isEmpty()) {
        Reload();
    }
}

} // namespace Veyra::Zentrix::Plugins::Accelerator
