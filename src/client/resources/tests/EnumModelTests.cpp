// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/resources/EnumModel.h"

#include "steam-client/settings/SteamSettings.h"

#include <gtest/gtest.h>

// An enumeration whose members carry descriptions, as the web-service's order states do.
enum class OrderState : std::uint8_t {
    Pending = 0,
    Paid = 1,
    Plain = 2,
};

namespace Veyra::Zentrix::Client {
template <>
struct SettingsEnumTraits<OrderState> {
    using E = OrderState;
    static constexpr std::string_view TypeName = "OrderState";
    static constexpr std::array<SettingsEnumMember<E>, 3> Members{{
        {E::Pending, "Pending"},
        {E::Paid, "Paid"},
        {E::Plain, "Plain"},
    }};
};
} // namespace Veyra::Zentrix::Client

namespace Veyra::Zentrix::Client::Resources {
template <>
struct EnumDescriptions<OrderState> {
    static constexpr std::string_view Of(OrderState value) noexcept
    {
        switch (value) {
        case OrderState::Pending:
            return "待付款";
        case OrderState::Paid:
            return "已付款";
        default:
            return {};
        }
    }
};
} // namespace Veyra::Zentrix::Client::Resources

namespace {

using Veyra::Zentrix::Client::AppTheme;
using Veyra::Zentrix::Client::OSExitMode;
using Veyra::Zentrix::Client::Resources::EnumModel;
using Veyra::Zentrix::Client::Resources::Strings;

class EnumModelTest : public ::testing::Test
{
protected:
    void SetUp() override { Strings::SetCulture(QLocale(QStringLiteral("en"))); }
    void TearDown() override { Strings::SetCulture(std::nullopt); }
};

TEST_F(EnumModelTest, ItemsFollowTheEnumerationAndAreNewEachTime)
{
    const auto first = EnumModel<OSExitMode>::GetEnums();
    const auto second = EnumModel<OSExitMode>::GetEnums();
    ASSERT_EQ(first.size(), 5u);
    ASSERT_EQ(second.size(), 5u);
    EXPECT_NE(first[0].get(), second[0].get());
    QStringList shown;
    for (const auto& item : first) {
        shown << item->Name() + u'=' + item->LocalizationName().value_or(QStringLiteral("(none)"));
    }
    // Logout has no text in the tables: absent, so the caller shows its own.
    EXPECT_EQ(shown.join(u' '), QStringLiteral("Sleep=Sleep Hibernate=Hibernation Shutdown=Shutdown Lock=Lock "
                                               "Logout=(none)"));
    EXPECT_EQ(first[2]->Value(), OSExitMode::Shutdown);
    EXPECT_EQ(first[2]->ValueNumber(), 2);
}

TEST_F(EnumModelTest, ADescriptionIsTheKeyAndIsKeptOnceRead)
{
    const auto items = EnumModel<OrderState>::GetEnums();
    EXPECT_EQ(items[0]->Description(), QString::fromUtf8("待付款"));
    EXPECT_EQ(items[0]->LocalizationName(), QStringLiteral("Pending payment"));
    EXPECT_EQ(items[1]->LocalizationName(), QStringLiteral("Paid"));
    // No description: the type name and the member name ("OrderState_Plain", not in the tables).
    EXPECT_EQ(items[2]->Description(), QString());
    EXPECT_FALSE(items[2]->LocalizationName());

    // The description is computed once: a later value keeps the first description.
    items[0]->SetValue(OrderState::Paid);
    EXPECT_EQ(items[0]->Description(), QString::fromUtf8("待付款"));

    EXPECT_EQ(EnumModel<OrderState>::GetLocalizationName(OrderState::Paid), QStringLiteral("Paid"));
}

TEST_F(EnumModelTest, TheDisplayNameFollowsTheLanguageAtEachRead)
{
    const auto items = EnumModel<AppTheme>::GetEnums();
    ASSERT_EQ(items[2]->Name(), QStringLiteral("Dark"));
    EXPECT_EQ(items[2]->LocalizationName(), QStringLiteral("Dark"));
    Strings::SetCulture(QLocale(QStringLiteral("zh-CN")));
    EXPECT_EQ(items[2]->LocalizationName(), QString::fromUtf8("深色"));
    Strings::SetCulture(QLocale(QStringLiteral("zh-TW")));
    EXPECT_EQ(items[2]->LocalizationName(), QString::fromUtf8("深色"));
    EXPECT_EQ(EnumModel<AppTheme>::GetLocalizationName(AppTheme::FollowingSystem), QString::fromUtf8("跟隨系統"));
}

TEST_F(EnumModelTest, UndefinedValuesAndUnnamedItemsHaveNoDisplayName)
{
    EXPECT_FALSE(EnumModel<AppTheme>::GetLocalizationName(static_cast<AppTheme>(77)));
    EnumModel<AppTheme> unnamed;
    EXPECT_FALSE(unnamed.LocalizationName()); // "AppTheme_"
    int names = 0;
    int values = 0;
    QObject::connect(&unnamed, &Veyra::Zentrix::Client::Resources::EnumModelBase::nameChanged, [&names] { ++names; });
    QObject::connect(&unnamed, &Veyra::Zentrix::Client::Resources::EnumModelBase::valueChanged,
                     [&values] { ++values; });
    unnamed.SetName(QStringLiteral("Light"));
    unnamed.SetName(QStringLiteral("Light"));
    unnamed.SetValue(AppTheme::Light);
    EXPECT_EQ(names, 1);
    EXPECT_EQ(values, 1);
    EXPECT_EQ(unnamed.LocalizationName(), QStringLiteral("Light"));
    EXPECT_EQ(unnamed.property("localizationName").toString(), QStringLiteral("Light"));
}

} // namespace
