// SPDX-License-Identifier: GPL-3.0-or-later
// One entry of the sign-in window's channel list: its id ("Steam", "Xbox", "QQ", ...) and what
// follows from it - the title, the icon and the icon's background colour. Ids are compared
// exactly, case included.
#pragma once

#include <QColor>
#include <QString>
#include <QVariantMap>

#include <cstdint>

namespace Veyra::Zentrix::Client::Account {

// The icons of the channels (values of the web service's icon enumeration).
enum class ResIcon : std::int32_t { None = 0, Steam = 8, Xbox = 9, Apple = 10, QQ = 11, Phone = 12 };

class ExternalLoginChannelViewModel
{
public:
    explicit ExternalLoginChannelViewModel(QString id = {}) { SetId(std::move(id)); }

    const QString& Id() const noexcept { return id_; }
    // Sets the id and, from it, the title, the icon and the background colour.
    void SetId(QString id);
    const QString& Title() const noexcept { return title_; }
    ResIcon Icon() const noexcept { return icon_; }
    // Invalid (the empty colour) for an id that is not a known channel.
    const QColor& IconBgColor() const noexcept { return iconBgColor_; }

    static QString GetTitleById(const QString& id);
    static ResIcon GetIconById(const QString& id);
    static QColor GetIconBgColorById(const QString& id);
    // A colour from "#RGB", "#ARGB", "#RRGGBB" or "#AARRGGBB" (the "#" optional); any other
    // length raises ArgumentException naming "hexStringColor".
    static QColor ParseHexColor(const QString& text);

    // For views: "id", "title", "icon" (the number), "iconBgColor" (a colour, transparent when
    // none).
    QVariantMap ToVariant() const;

private:
    QString id_;
    QString title_;
    ResIcon icon_ = ResIcon::None;
    QColor iconBgColor_;
};

} // namespace Veyra::Zentrix::Client::Account
