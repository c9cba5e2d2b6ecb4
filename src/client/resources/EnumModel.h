// SPDX-License-Identifier: GPL-3.0-or-later
// Enumeration values as list items for pickers: each item carries the value, its member name, the
// description declared for the member and its display name in the current UI language, read from
// the host's localised texts. The text key of a member is its description when it has one, else
// "<enumeration type name>_<member name>" ("OSExitMode_Shutdown", "AppTheme_Dark").
//
// Items are observable (QML binds name, value, description and localizationName); the display
// name is looked up on every read, so a language change shows at the next read. Main thread for
// the items; the static helpers run on any thread.
#pragma once

#include "ui-kit/texts/Strings.h"

#include "client/settings/SettingsEnums.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace Veyra::Zentrix::Client::Resources {

// The description declared for a member (empty: none). Specialised by enumerations whose members
// carry one; its text is then the member's text key.
template <typename E>
struct EnumDescriptions {
    static constexpr std::string_view Of(E) noexcept { return {}; }
};

class EnumModelBase : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString name READ Name WRITE SetName NOTIFY nameChanged)
    Q_PROPERTY(int value READ ValueNumber NOTIFY valueChanged)
    Q_PROPERTY(QString description READ Description CONSTANT)
    Q_PROPERTY(QString localizationName READ LocalizationNameText NOTIFY nameChanged)

public:
    // The member name of a defined value, else its number; empty until set.
    QString Name() const { return name_; }
    void SetName(const QString& name);

    // The declared description of the member named by the value, computed on first read and kept.
    QString Description() const;

    // The display name: the text of the key (description, else "<type>_<Name>"), or none.
    std::optional<QString> LocalizationName() const;
    QString LocalizationNameText() const { return LocalizationName().value_or(QString()); }

    virtual int ValueNumber() const = 0;

    // The text key of a member: its description when not empty, else "<type>_<name>".
    static QString KeyOf(std::string_view typeName, std::string_view description, const QString& name);

signals:
    void nameChanged();
    void valueChanged();

protected:
    virtual std::string_view TypeName() const = 0;
    virtual std::string_view DeclaredDescription() const = 0;

private:
    QString name_;
    mutable std::optional<QString> description_;
};

template <SettingsEnum E>
class EnumModel final : public EnumModelBase
{
public:
    E Value() const { return value_; }
    void SetValue(E value)
    {
        if (value_ == value && valueSet_) {
            return;
        }
        value_ = value;
        valueSet_ = true;
        emit valueChanged();
    }
    int ValueNumber() const override { return static_cast<int>(EnumUnderlying(value_)); }

    // One new item per member, in the enumeration's order, with Name and Value set; new items on
    // every call.
    static std::vector<std::unique_ptr<EnumModel<E>>> GetEnums()
    {
        std::vector<std::unique_ptr<EnumModel<E>>> items;
        for (const auto& member : SettingsEnumTraits<E>::Members) {
            auto item = std::make_unique<EnumModel<E>>();
            item->SetName(QString::fromUtf8(member.Name.data(), static_cast<qsizetype>(member.Name.size())));
            item->SetValue(member.Value);
            items.push_back(std::move(item));
        }
        return items;
    }

    // The display name of a value; an undefined value has no member name and looks up "<type>_",
    // which holds no text.
    static std::optional<QString> GetLocalizationName(E value)
    {
        const std::optional<std::string_view> member = EnumMemberName(value);
        const QString name =
            member ? QString::fromUtf8(member->data(), static_cast<qsizetype>(member->size())) : QString();
        return Strings::GetString(
            KeyOf(SettingsEnumTraits<E>::TypeName, member ? EnumDescriptions<E>::Of(value) : std::string_view(), name));
    }

protected:
    std::string_view TypeName() const override { return SettingsEnumTraits<E>::TypeName; }
    std::string_view DeclaredDescription() const override
    {
        return EnumIsDefined(value_) ? EnumDescriptions<E>::Of(value_) : std::string_view();
    }

private:
    E value_{};
    bool valueSet_ = false;
};

} // namespace Veyra::Zentrix::Client::Resources
