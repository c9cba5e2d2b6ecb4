// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the host's embedded resources (compiled in with the Qt resource system).
#include "client/properties/Resources.h"

#include <QFile>

namespace Veyra::Zentrix::Properties {

std::optional<QByteArray> Resources::GetObject(const QString& name)
{
    if (name.isEmpty() || name.contains(u'/')) {
        return std::nullopt;
    }
    QFile file(QStringLiteral(":/") + QLatin1String(ResourceSet) + u'/' + name);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return file.readAll();
}

QByteArray Resources::AppLogo_512()
{
    return GetObject(QStringLiteral("AppLogo_512")).value_or(QByteArray());
}

QByteArray Resources::open_source_library()
{
    return GetObject(QStringLiteral("open_source_library")).value_or(QByteArray());
}

} // namespace Veyra::Zentrix::Properties
