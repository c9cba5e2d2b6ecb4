// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/core/modelvalidator/ModelValidator.h"

#include "common/base/system/Exceptions.h"
#include "common/core/common/Strings.h"

#include <gtest/gtest.h>

using namespace Veyra::Common;

namespace {

// Runs small records through the real rules and compares the English messages. Each record type
// implements a different set of column interfaces, so each meets only the rules meant for it. The
// registry and the UI culture are shared by the whole process, so the fixture sets both up before
// each test and clears them afterwards. The tests change one field at a time, so the message shows
// which rule stopped the validation.
struct SignIn final : IReadOnlyPhoneNumber, IReadOnlySmsCode {
    QString phone;
    QString code;
    std::optional<QString> PhoneNumber() const override { return phone; }
    std::optional<QString> SmsCode() const override { return code; }
};

struct Profile final : IReadOnlyNickName, IReadOnlyAvatar {
    QString name;
    Guid avatar;
    std::optional<QString> NickName() const override { return name; }
    Guid Avatar() const override { return avatar; }
};

// Carries its validity test in a sibling base of IModelColumn, so the rule finds it only by a
// dynamic_cast across the object.
struct Token final : virtual IModelColumn, IExplicitHasValue {
    bool has = false;
    bool ExplicitHasValue() const override { return has; }
};

// Implements no column interface, so every rule lets it through, yet validation still fails when
// no rule is registered.
struct Plain final : IModelColumn {
};

struct ValidatorFixture : ::testing::Test {
    void SetUp() override
    {
        // Rules left by another test would make Init keep the old ones.
        ModelValidator::ResetForTesting();
        Strings::SetCulture(QLocale(QLocale::English));
        ModelValidatorProvider::Init();
    }
    void TearDown() override
    {
        ModelValidator::ResetForTesting();
        Strings::SetCulture(std::nullopt);
    }
    std::optional<QString> Check(const IModelColumn& record, const QStringList& skip = {})
    {
        std::optional<QString> message;
        const bool valid = validator.Validate(record, message, skip);
        // A valid record has no message and an invalid one always has; checked on each call.
        EXPECT_EQ(valid, !message.has_value());
        return message;
    }
    ModelValidator validator;
};

} // namespace

TEST_F(ValidatorFixture, RulesInRegistrationOrderWithTheTextsOfTheTable)
{
    SignIn signIn;
    signIn.phone = QStringLiteral("13800138000");
    signIn.code = QStringLiteral("12345a");
    EXPECT_EQ(Check(signIn), QStringLiteral("The SMS verification code is incorrect"));
    // The code is still wrong here, but the phone rule was registered first and its message wins.
    signIn.phone.clear();
    EXPECT_EQ(Check(signIn), QStringLiteral("Please enter your mobile phone number"));
    // A wrong first digit, ten digits only, and eleven characters whose last is a digit but not an
    // ASCII one.
    for (const char* bad : {"23800138000", "1380013800", "1380013800\xef\xbc\x90"}) { // full-width 0
        signIn.phone = QString::fromUtf8(bad);
        EXPECT_EQ(Check(signIn), QStringLiteral("Please enter the correct mobile phone number")) << bad;
    }
    signIn.phone = QStringLiteral("13800138000");
    signIn.code = QStringLiteral("123456");
    EXPECT_FALSE(Check(signIn));
    // Skipping by another form of the column's name skips the rule too.
    signIn.phone.clear();
    EXPECT_FALSE(Check(signIn, {QStringLiteral("IReadOnlyNullablePhoneNumber")}));

    Profile profile;
    // Exactly the longest allowed name; once the avatar is set below, the record passes.
    profile.name = QString(20, QLatin1Char('n'));
    EXPECT_EQ(Check(profile), QStringLiteral("Please select an avatar"));
    profile.avatar = Guid::Parse("0f8fad5b-d9cb-469f-a165-70867728950e");
    EXPECT_FALSE(Check(profile));
    // The 21st character goes over the limit, and the 20 in the message comes from filling {0}.
    profile.name += QLatin1Char('n');
    EXPECT_EQ(Check(profile), QStringLiteral("The maximum length of a nickname cannot exceed 20 word"));
    // Short enough, but blank once trimmed.
    profile.name = QStringLiteral("   ");
    EXPECT_EQ(Check(profile), QStringLiteral("Please enter a nickname"));

    EXPECT_EQ(Check(Token{}), QStringLiteral("The content value cannot be empty or incorrect"));
    EXPECT_FALSE(Check(Plain{}));

    // The neutral texts are the Chinese ones.
    Strings::SetCulture(QLocale(QLocale::Chinese));
    EXPECT_EQ(ModelValidatorTexts::Get(QStringLiteral("昵称最大长度不能超过_")),
              QStringLiteral("昵称最大长度不能超过{0}个字"));
}

TEST_F(ValidatorFixture, RegistrationHappensOnceAndAnEmptyRegistryFails)
{
    // The fixture has already called Init, so a count of five shows that the second call added
    // nothing.
    ModelValidatorProvider::Init();
    EXPECT_EQ(ModelValidator::RuleCount(), 5u);
    EXPECT_EQ(ModelValidator::GetColumnName(QStringLiteral("IReadOnlyNullablePhoneNumber")),
              QStringLiteral("PhoneNumber"));
    EXPECT_EQ(ModelValidator::GetColumnName(QStringLiteral("Avatar")), QStringLiteral("Avatar"));
    ModelValidator::ResetForTesting();
    std::optional<QString> message;
    // Plain passes with rules present, so the exception comes from the empty registry alone.
    EXPECT_THROW(validator.Validate(Plain{}, message), NotSupportedException);
}
