// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/core/modelvalidator/ModelValidator.h"

#include "common/base/system/Exceptions.h"
#include "common/core/common/QStringExtensions.h"
#include "common/core/common/Strings.h"

#include <cstring>
#include <mutex>

namespace Veyra::Common {

namespace {

// Keeps one process-wide list of rules, keyed by column interface type, and runs a record through
// it until a rule gives a message. ModelValidatorProvider::Init fills the list through
// AddColumnValidate, and it must run before Validate, which throws on an empty list. The list is
// touched under one mutex, but the rules themselves run on a copy with the mutex free. A failing
// rule looks its text up by key at that moment, so the message follows the UI culture in force
// then.
struct Entry {
    // Identity of the rule; a second rule for the same type is not added.
    std::type_index type;
    // Used only to match the caller's skip list.
    QString interfaceName;
    // Gives nothing both when the record passes and when it does not implement the interface.
    ModelValidator::Rule rule;
};

// Built on first use, so registration does not depend on the order of static initialisation. The
// reference is unguarded: hold RegistryMutex while using it.
std::vector<Entry>& Registry()
{
    static std::vector<Entry> registry;
    return registry;
}

std::mutex& RegistryMutex()
{
    static std::mutex mutex;
    return mutex;
}

struct Text {
    // Equal to the neutral text except in the last row, where the key ends in "_" and the neutral
    // text carries the {0} placeholder.
    const char16_t* key;
    const char16_t* neutral;
    const char16_t* english;
};

// clang-format off
const Text kTexts[] = {
    {u"内容值不能为空或不正确", u"内容值不能为空或不正确", u"The content value cannot be empty or incorrect"},
    {u"请输入手机号码哦", u"请输入手机号码哦", u"Please enter your mobile phone number"},
    {u"请输入正确的手机号码哦", u"请输入正确的手机号码哦", u"Please enter the correct mobile phone number"},
    {u"请输入短信验证码哦", u"请输入短信验证码哦", u"Please enter the SMS verification code"},
    {u"短信验证码不正确", u"短信验证码不正确", u"The SMS verification code is incorrect"},
    {u"请选择头像", u"请选择头像", u"Please select an avatar"},
    {u"请输入昵称", u"请输入昵称", u"Please enter a nickname"},
    {u"昵称最大长度不能超过_", u"昵称最大长度不能超过{0}个字", u"The maximum length of a nickname cannot exceed {0} word"},
};
// clang-format on

bool IsAsciiDigits(const QString& text)
{
    // An empty text passes, so callers check the length themselves.
    for (QChar c : text) {
        // A plain range test, since QChar::isDigit would also accept digits of other scripts, such
        // as the full-width 0.
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return false;
        }
    }
    return true;
}

} // namespace

QString ModelValidatorTexts::Get(const QString& key)
{
    // Only the language counts, so every English region gets the English texts.
    const bool english = Strings::CurrentUICulture().language() == QLocale::English;
    for (const Text& text : kTexts) {
        if (key == QString::fromUtf16(text.key)) {
            return QString::fromUtf16(english ? text.english : text.neutral);
        }
    }
    return key;
}

void ModelValidator::AddRule(std::type_index type, const QString& interfaceName, Rule rule)
{
    // Held over both the search and the insertion, so two threads cannot add the same type twice.
    std::lock_guard lock(RegistryMutex());
    for (const Entry& entry : Registry()) {
        // The first rule wins and the later one is dropped silently, which makes a repeated Init
        // harmless.
        if (entry.type == type) {
            return;
        }
    }
    Registry().push_back({type, interfaceName, std::move(rule)});
}

std::size_t ModelValidator::RuleCount()
{
    std::lock_guard lock(RegistryMutex());
    return Registry().size();
}

void ModelValidator::ResetForTesting()
{
    std::lock_guard lock(RegistryMutex());
    Registry().clear();
}

QString ModelValidator::GetColumnName(const QString& interfaceName)
{
    // Longest prefix first: "IReadOnlyNullablePhoneNumber" gives "PhoneNumber", while trying "I"
    // first would leave "ReadOnlyNullablePhoneNumber".
    for (const char* prefix : {"IReadOnlyNullable", "IReadOnly", "I"}) {
        if (interfaceName.startsWith(QLatin1String(prefix))) {
            return interfaceName.mid(static_cast<qsizetype>(std::strlen(prefix)));
        }
    }
    return interfaceName;
}

bool ModelValidator::Validate(const IModelColumn& record, std::optional<QString>& message,
                              const QStringList& skip) const
{
    // A copy, so that rules run without the lock; the mutex is not recursive, and a rule that came
    // back to the registry would otherwise block itself.
    std::vector<Entry> rules;
    {
        std::lock_guard lock(RegistryMutex());
        rules = Registry();
    }
    // Without this test a forgotten Init would let every record pass.
    if (rules.empty()) {
        throw NotSupportedException("validators cannot be empty.");
    }
    QStringList skippedColumns;
    for (const QString& name : skip) {
        skippedColumns.append(GetColumnName(name));
    }
    for (const Entry& entry : rules) {
        // Matches the name as written or its bare column, so skipping
        // "IReadOnlyNullablePhoneNumber" also skips the rule of "IReadOnlyPhoneNumber": both
        // reduce to "PhoneNumber".
        if (!skip.isEmpty() &&
            (skip.contains(entry.interfaceName) || skippedColumns.contains(GetColumnName(entry.interfaceName)))) {
            continue;
        }
        message = entry.rule(record);
        if (message) {
            return false;
        }
    }
    // Needed when every rule was skipped, as the caller's variable may still hold an older
    // message.
    message.reset();
    return true;
}

// The length test comes first, so at(0) is not reached for an empty text.
bool ModelValidatorProvider::IsPhoneNumberCorrect(const QString& text)
{
    return text.size() == 11 && text.at(0) == QLatin1Char('1') && IsAsciiDigits(text);
}

// The order here is the order in which messages win: a record lacking both phone number and SMS
// code reports the phone number.
void ModelValidatorProvider::Init()
{
    // Captures nothing and is copied into each rule, because the rules outlive this call.
    const auto text = [](const char16_t* key) { return ModelValidatorTexts::Get(QString::fromUtf16(key)); };
    // A record that is only an IExplicitHasValue beside IModelColumn is checked by a cross-cast.
    ModelValidator::AddColumnValidate<IExplicitHasValue>(
        QStringLiteral("IExplicitHasValue"), [text](const IExplicitHasValue& record) -> std::optional<QString> {
            if (record.ExplicitHasValue()) {
                return std::nullopt;
            }
            return text(u"内容值不能为空或不正确");
        });
    ModelValidator::AddColumnValidate<IReadOnlyPhoneNumber>(
        QStringLiteral("IReadOnlyPhoneNumber"), [text](const IReadOnlyPhoneNumber& record) -> std::optional<QString> {
            // A missing number and an empty one get the same message.
            const QString number = record.PhoneNumber().value_or(QString());
            if (number.isEmpty()) {
                return text(u"请输入手机号码哦");
            }
            if (!IsPhoneNumberCorrect(number)) {
                return text(u"请输入正确的手机号码哦");
            }
            return std::nullopt;
        });
    ModelValidator::AddColumnValidate<IReadOnlySmsCode>(
        QStringLiteral("IReadOnlySmsCode"), [text](const IReadOnlySmsCode& record) -> std::optional<QString> {
            const QString code = record.SmsCode().value_or(QString());
            if (code.isEmpty()) {
                return text(u"请输入短信验证码哦");
            }
            // Exactly six ASCII digits; the length test also keeps out what IsAsciiDigits would
            // accept at any length.
            if (code.size() == 6 && IsAsciiDigits(code)) {
                return std::nullopt;
            }
            return text(u"短信验证码不正确");
        });
    ModelValidator::AddColumnValidate<IReadOnlyAvatar>(QStringLiteral("IReadOnlyAvatar"),
                                                       [text](const IReadOnlyAvatar& record) -> std::optional<QString> {
                                                           if (!record.Avatar().IsEmpty()) {
                                                               return std::nullopt;
                                                           }
                                                           return text(u"请选择头像");
                                                       });
    ModelValidator::AddColumnValidate<IReadOnlyNickName>(
        QStringLiteral("IReadOnlyNickName"), [text](const IReadOnlyNickName& record) -> std::optional<QString> {
            const QString name = record.NickName().value_or(QString());
            // Trimming serves only this test. The length below is that of the untrimmed name, so
            // surrounding spaces count.
            if (name.trimmed().isEmpty()) {
                return text(u"请输入昵称");
            }
            // size() counts UTF-16 units, so a character outside the basic plane, such as many
            // emoji, counts as two of the 20.
            if (name.size() <= ModelValidatorProvider::MaxNickNameLength) {
                return std::nullopt;
            }
            return QStringExtensions::Format(text(u"昵称最大长度不能超过_"), ModelValidatorProvider::MaxNickNameLength);
        });
}

} // namespace Veyra::Common
