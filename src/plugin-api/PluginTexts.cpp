// SPDX-License-Identifier: GPL-3.0-or-later
// The installable text lookup of the plugin contract and host.
#include "plugin-api/PluginTexts.h"

#include "common/base/texts/TextFamily.h"

#include <memory>
#include <mutex>

namespace Veyra::Zentrix::Plugins {

namespace {

std::mutex& LookupMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<const PluginTexts::Lookup>& InstalledLookup()
{
    static std::shared_ptr<const PluginTexts::Lookup> lookup;
    return lookup;
}

} // namespace

void PluginTexts::SetLookup(Lookup lookup)
{
    auto installed = lookup ? std::make_shared<const Lookup>(std::move(lookup)) : nullptr;
    std::lock_guard lock(LookupMutex());
    InstalledLookup() = std::move(installed);
}

std::optional<QString> PluginTexts::Find(QStringView key)
{
    std::shared_ptr<const Lookup> lookup;
    {
        std::lock_guard lock(LookupMutex());
        lookup = InstalledLookup();
    }
    if (!lookup || key.isEmpty()) {
        return std::nullopt;
    }
    return (*lookup)(key);
}

QString PluginTexts::Get(QStringView key, QStringView englishText)
{
    if (auto text = Find(key)) {
        return *std::move(text);
    }
    return englishText.toString();
}

QString PluginTexts::GetCount(QStringView key, std::uint64_t count, QStringView englishOne, QStringView englishOther)
{
    if (count == 1) {
        const std::string one = Veyra::Common::Texts::CountKey(key.toString().toStdString(), count);
        if (auto text = Find(QString::fromStdString(one))) {
            return *std::move(text);
        }
    }
    return Get(key, count == 1 ? englishOne : englishOther);
}

} // namespace Veyra::Zentrix::Plugins
