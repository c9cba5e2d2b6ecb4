// SPDX-License-Identifier: GPL-3.0-or-later
// Binds a settings property to the member of its model class that has the property's name:
// a getter and a setter typed to the property's value type, looked up once per (value type,
// model class, name) in the model's field list and cached for the life of the process.
#pragma once

#include "common/core/settings/SettingsFields.h"

#include "common/base/system/Exceptions.h"
#include "common/core/common/TypeName.h"

#include <QString>

#include <memory>
#include <string>
#include <type_traits>
#include <typeindex>
#include <utility>

namespace Veyra::Zentrix::Client {

// "Member '<class>.<member>' not found."
class MissingMemberException : public Veyra::Common::Exception
{
public:
    MissingMemberException(std::string_view className, std::string_view memberName);
    std::string_view TypeFullName() const noexcept override;
};

namespace SettingsAccessorsDetail {

// The process-wide cache of every accessor pair, keyed by the pair's type and the member name:
// the cached pair, or else the one that build makes, cached (build runs outside the lock; when
// two threads race, the first pair stored wins). A build that throws caches nothing.
std::shared_ptr<const void> Cached(std::type_index kind, const QString& name,
                                   std::shared_ptr<const void> (*build)(const QString& name));

} // namespace SettingsAccessorsDetail

template <typename T, SettingsRecord TSettings>
class SettingsPropertyAccessors
{
public:
    struct Accessors {
        T TSettings::*Member;
        T Getter(const TSettings& model) const { return model.*Member; }
        void Setter(TSettings& model, T value) const { model.*Member = std::move(value); }
    };

    SettingsPropertyAccessors() = delete;

    // The pair of the member named exactly propertyName; every call for the same name gets the
    // same pair. Throws MissingMemberException when the model has no such member (or one of
    // another type); every member of a field list can be read and written. A failed name is not
    // cached. Safe from any thread.
    static std::shared_ptr<const Accessors> Get(const QString& propertyName)
    {
        return std::static_pointer_cast<const Accessors>(SettingsAccessorsDetail::Cached(
            typeid(SettingsPropertyAccessors), propertyName,
            [](const QString& name) -> std::shared_ptr<const void> { return Build(name); }));
    }

private:
    static std::shared_ptr<const Accessors> Build(const QString& propertyName)
    {
        const std::string name = propertyName.toStdString();
        const std::string_view className = Veyra::Common::TypeName<TSettings>();
        std::shared_ptr<const Accessors> result;
        VisitField<TSettings>(name, [&](const auto& field) {
            if constexpr (!std::is_same_v<FieldMember<decltype(field)>, T>) {
                throw MissingMemberException(className, name);
            } else {
                result = std::make_shared<const Accessors>(Accessors{field.Pointer});
            }
        });
        if (!result) {
            throw MissingMemberException(className, name);
        }
        return result;
    }
};

} // namespace Veyra::Zentrix::Client
