// SPDX-License-Identifier: GPL-3.0-or-later
#include "web-service/client/ApiConstants.h"

namespace Veyra::Zentrix::WebService {

QStringList ApiConstants::GetSplitValues(const std::optional<QString>& text)
{
    if (!text || text->trimmed().isEmpty()) {
        return {};
    }
    return text->split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

std::shared_ptr<const QStringList> ApiConstants::SplitCache::Get(const std::optional<QString>& text)
{
    std::lock_guard lock(mutex_);
    if (values_ && text_ == text) {
        return values_;
    }
    text_ = text;
    values_ = std::make_shared<const QStringList>(GetSplitValues(text));
    return values_;
}

std::optional<QString> ImageUrlHelper::GetImageApiUrlById(const Common::Guid& id, const QUrl& baseAddress)
{
    if (id == Common::Guid()) {
        return std::nullopt;
    }
    QString base = baseAddress.toString(QUrl::RemoveQuery | QUrl::RemoveFragment);
    while (base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    return base + QStringLiteral("/api/image/") + QString::fromStdString(id.ToString('D'));
}

} // namespace Veyra::Zentrix::WebService
