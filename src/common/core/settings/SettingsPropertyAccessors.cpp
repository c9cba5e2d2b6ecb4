// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/core/settings/SettingsPropertyAccessors.h"

#include <map>
#include <mutex>
#include <utility>

namespace Veyra::Zentrix::Client {

MissingMemberException::MissingMemberException(std::string_view className, std::string_view memberName)
    : Exception(RawMessage{}, "Member '" + std::string(className) + "." + std::string(memberName) + "' not found.",
                nullptr)
{
}

std::string_view MissingMemberException::TypeFullName() const noexcept
{
    return "System.MissingMemberException";
}

namespace SettingsAccessorsDetail {

std::shared_ptr<const void> Cached(std::type_index kind, const QString& name,
                                   std::shared_ptr<const void> (*build)(const QString& name))
{
    static std::mutex mutex;
    static std::map<std::pair<std::type_index, QString>, std::shared_ptr<const void>> pairs;
    std::pair<std::type_index, QString> key(kind, name);
    {
        std::lock_guard lock(mutex);
        if (const auto it = pairs.find(key); it != pairs.end()) {
            return it->second;
        }
    }
    auto built = build(name);
    std::lock_guard lock(mutex);
    return pairs.try_emplace(std::move(key), std::move(built)).first->second;
}

} // namespace SettingsAccessorsDetail

} // namespace Veyra::Zentrix::Client
