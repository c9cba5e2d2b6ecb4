// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/resources/EnumModel.h"

namespace Veyra::Zentrix::Client::Resources {

void EnumModelBase::SetName(const QString& name)
{
    if (name_ == name) {
        return;
    }
    name_ = name;
    emit nameChanged();
}

QString EnumModelBase::Description() const
{
    if (!description_) {
        const std::string_view text = DeclaredDescription();
        description_ = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    }
    return *description_;
}

std::optional<QString> EnumModelBase::LocalizationName() const
{
    const QString description = Description();
    if (!description.isEmpty()) {
        return Strings::GetString(description);
    }
    return Strings::GetString(KeyOf(TypeName(), {}, name_));
}

QString EnumModelBase::KeyOf(std::string_view typeName, std::string_view description, const QString& name)
{
    if (!description.empty()) {
        return QString::fromUtf8(description.data(), static_cast<qsizetype>(description.size()));
    }
    return QString::fromUtf8(typeName.data(), static_cast<qsizetype>(typeName.size())) + u'_' + name;
}

} // namespace Veyra::Zentrix::Client::Resources
