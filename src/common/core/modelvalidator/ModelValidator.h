// SPDX-License-Identifier: GPL-3.0-or-later
// Validation of the small input records sent to the web service and filled in on the account
// pages. A record takes part by implementing column interfaces (IReadOnlyPhoneNumber and the
// like, all derived from IModelColumn); the validator keeps one rule per column interface and
// applies, in registration order, every rule whose interface the record implements, stopping at
// the first message. A record with a validity test implements IExplicitHasValue beside
// IModelColumn. Rules are registered at start-up, before any validation; Validate runs on any
// thread afterwards.
#pragma once

#include "common/base/primitives/IExplicitHasValue.h"
#include "common/base/system/Guid.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <typeindex>
#include <vector>

namespace Veyra::Common {

class IModelColumn
{
public:
    virtual ~IModelColumn() = default;
};

class IReadOnlyPhoneNumber : public virtual IModelColumn
{
public:
    virtual std::optional<QString> PhoneNumber() const = 0;
};

class IReadOnlySmsCode : public virtual IModelColumn
{
public:
    virtual std::optional<QString> SmsCode() const = 0;
};

class IReadOnlyAvatar : public virtual IModelColumn
{
public:
    virtual Guid Avatar() const = 0;
};

class IReadOnlyNickName : public virtual IModelColumn
{
public:
    virtual std::optional<QString> NickName() const = 0;
};

class IModelValidator
{
public:
    virtual ~IModelValidator() = default;
    // True when every applicable rule passes (message cleared); false with the first rule's
    // message. Rules whose column (interface name without "IReadOnlyNullable", "IReadOnly" or
    // "I") is in `skip` are not applied. NotSupportedException when no rule is registered.
    virtual bool Validate(const IModelColumn& record, std::optional<QString>& message,
                          const QStringList& skip = {}) const = 0;
};

class ModelValidator final : public IModelValidator
{
public:
    using Rule = std::function<std::optional<QString>(const IModelColumn&)>;

    bool Validate(const IModelColumn& record, std::optional<QString>& message,
                  const QStringList& skip = {}) const override;

    // Registers the rule of a column interface unless one exists; `interfaceName` is the
    // interface's name as written ("IReadOnlyPhoneNumber").
    template <typename TColumn>
    static void AddColumnValidate(const QString& interfaceName,
                                  std::function<std::optional<QString>(const TColumn&)> rule)
    {
        AddRule(typeid(TColumn), interfaceName, [rule = std::move(rule)](const IModelColumn& record) {
            const auto* column = dynamic_cast<const TColumn*>(&record);
            return column ? rule(*column) : std::optional<QString>();
        });
    }

    static QString GetColumnName(const QString& interfaceName);
    static std::size_t RuleCount();
    static void ResetForTesting();

private:
    static void AddRule(std::type_index type, const QString& interfaceName, Rule rule);
};

// The library's texts of the validator's messages, by key; the key is the neutral text.
class ModelValidatorTexts
{
public:
    ModelValidatorTexts() = delete;
    // The text of the key for the current UI culture (English for "en", the neutral Chinese
    // text otherwise); the key itself when it is not in the table.
    static QString Get(const QString& key);
};

class ModelValidatorProvider
{
public:
    ModelValidatorProvider() = delete;
    static constexpr int MaxNickNameLength = 20;
    // Registers the five rules (valid value, phone number, SMS code, avatar, nickname), once.
    static void Init();
    // 11 ASCII digits beginning with 1.
    static bool IsPhoneNumberCorrect(const QString& text);
};

} // namespace Veyra::Common
