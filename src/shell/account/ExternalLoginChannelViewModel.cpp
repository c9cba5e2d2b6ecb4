// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/account/ExternalLoginChannelViewModel.h"

#include "common/base/system/Exceptions.h"
#include "ui-kit/texts/Strings.h"

namespace Veyra::Zentrix::Client::Account {

using Resources::Strings;

void ExternalLoginChannelViewModel::SetId(QString id)
{
    id_ = std::move(id);
    title_ = GetTitleById(id_);
    icon_ = GetIconById(id_);
    iconBgColor_ = GetIconBgColorById(id_);
}

QString ExternalLoginChannelViewModel::GetTitleById(const QString& id)
{
    if (id.trimmed().isEmpty()) {
        return QString();
    }
    if (id == u"PhoneNumber") {
        return Strings::User_UsePhoneNumLoginChannel();
    }
    QString name = id;
    if (id == u"Xbox" || id == u"Microsoft") {
        name = QStringLiteral("Xbox Live");
    }
    return Strings::Format(u"User_UseExternalLoginChannel_", name);
}

ResIcon ExternalLoginChannelViewModel::GetIconById(const QString& id)
{
    if (id == u"PhoneNumber") {
        return ResIcon::Phone;
    }
    if (id == u"Steam") {
        return ResIcon::Steam;
    }
    if (id == u"Xbox" || id == u"Microsoft") {
        return ResIcon::Xbox;
    }
    if (id == u"QQ") {
        return ResIcon::QQ;
    }
    if (id == u"Apple") {
        return ResIcon::Apple;
    }
    return ResIcon::None;
}

QColor ExternalLoginChannelViewModel::GetIconBgColorById(const QString& id)
{
    switch (GetIconById(id)) {
    case ResIcon::Phone:
        return ParseHexColor(QStringLiteral("#2196F3"));
    case ResIcon::Steam:
        return ParseHexColor(QStringLiteral("#145c8f"));
    case ResIcon::Xbox:
        return ParseHexColor(QStringLiteral("#027d00"));
    case ResIcon::QQ:
        return ParseHexColor(QStringLiteral("#12B7F5"));
    case ResIcon::Apple:
        return ParseHexColor(QStringLiteral("#000000"));
    case ResIcon::None:
        break;
    }
    return QColor();
}

QColor ExternalLoginChannelViewModel::ParseHexColor(const QString& text)
{
    QString digits = text.startsWith(QLatin1Char('#')) ? text.mid(1) : text;
    bool ok = false;
    const uint value = digits.toUInt(&ok, 16);
    const auto nibble = [&digits](int i) { return digits.mid(i, 1).toInt(nullptr, 16) * 17; };
    if (ok) {
        switch (digits.size()) {
        case 3:
            return QColor(nibble(0), nibble(1), nibble(2));
        case 4:
            return QColor(nibble(1), nibble(2), nibble(3), nibble(0));
        case 6:
            return QColor::fromRgb(0xFF000000u | value);
        case 8:
            return QColor::fromRgba(value);
        default:
            break;
        }
    }
    throw Common::ArgumentException("The text is not a hexadecimal colour.", "hexStringColor");
}

QVariantMap ExternalLoginChannelViewModel::ToVariant() const
{
    return {{QStringLiteral("id"), id_},
            {QStringLiteral("title"), title_},
            {QStringLiteral("icon"), static_cast<int>(icon_)},
            {QStringLiteral("iconBgColor"), iconBgColor_.isValid() ? iconBgColor_ : QColor(Qt::transparent)}};
}

} // namespace Veyra::Zentrix::Client::Account
