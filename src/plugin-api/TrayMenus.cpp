// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugin-api/TrayMenus.h"
#include "plugin-api/PluginTexts.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace Veyra::Zentrix::Client {

TrayMenus& TrayMenus::Instance()
{
    static TrayMenus* instance = [] {
        auto* menus = new TrayMenus(); // lives as long as the process
        if (QCoreApplication* application = QCoreApplication::instance()) {
            menus->moveToThread(application->thread());
        }
        return menus;
    }();
    return *instance;
}

void TrayMenus::UpdateMenuItems(const QString& key, std::shared_ptr<TrayMenuItem> entry)
{
    if (thread() == QThread::currentThread()) {
        Store(key, std::move(entry));
        return;
    }
    QMetaObject::invokeMethod(
        this, [this, key, entry = std::move(entry)]() mutable { Store(key, std::move(entry)); }, Qt::QueuedConnection);
}

void TrayMenus::Store(const QString& key, std::shared_ptr<TrayMenuItem> entry)
{
    {
        const std::lock_guard lock(mutex_);
        if (entry) {
            entries_[key] = std::move(entry);
        } else {
            entries_.erase(key);
        }
    }
    emit Changed();
}

std::shared_ptr<TrayMenuItem> TrayMenus::Find(const QString& key) const
{
    const std::lock_guard lock(mutex_);
    const auto found = entries_.find(key);
    return found != entries_.end() ? found->second : nullptr;
}

std::vector<std::pair<QString, std::shared_ptr<TrayMenuItem>>> TrayMenus::OtherEntries() const
{
    const std::lock_guard lock(mutex_);
    std::vector<std::pair<QString, std::shared_ptr<TrayMenuItem>>> others;
    for (const auto& [key, entry] : entries_) {
        if (key != AcceleratorKey() && key != GameAccountKey() && key != AuthenticatorKey()) {
            others.emplace_back(key, entry);
        }
    }
    return others;
}

std::vector<std::pair<QString, std::shared_ptr<TrayMenuItem>>> TrayMenus::MenuEntries() const
{
    const std::lock_guard lock(mutex_);
    std::vector<std::pair<QString, std::shared_ptr<TrayMenuItem>>> entries;
    for (const auto& [key, entry] : entries_) {
        if (key != AcceleratorKey()) {
            entries.emplace_back(key, entry);
        }
    }
    return entries;
}

QString TrayMenus::ItemName(const TrayMenuItem& entry)
{
    if (!entry.NameResourceKey.isEmpty()) {
        if (auto text = Veyra::Zentrix::Plugins::PluginTexts::Find(entry.NameResourceKey); text && !text->isEmpty()) {
            return *text;
        }
    }
    return entry.Name;
}

} // namespace Veyra::Zentrix::Client
