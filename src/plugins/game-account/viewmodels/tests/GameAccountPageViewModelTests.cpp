// SPDX-License-Identifier: GPL-3.0-or-later
// The account page's model over a recording backend: which tabs it shows and stores, the offer to
// save an unsaved signed-in account before switching, and failures shown as failures.
#include "game-account-viewmodels/GameAccountPageViewModel.h"

#include "AwaitTask.h"
#include "FakeGameAccountBackend.h"

#include <gtest/gtest.h>

using namespace GameAccountPageTest;
using Veyra::Common::ToastIcon;

namespace {

QStringList L(std::initializer_list<const char*> names)
{
    QStringList list;
    for (const char* name : names) {
        list << QString::fromUtf8(name);
    }
    return list;
}

QString S(const char* text)
{
    return QString::fromUtf8(text);
}

struct Page {
    std::shared_ptr<FakeBackend> Backend = std::make_shared<FakeBackend>();
    std::shared_ptr<RecordingToast> Toast = std::make_shared<RecordingToast>();
    QStringList Enabled;
    std::unique_ptr<GameAccountPageViewModel> Model;

    explicit Page(QStringList enabled = {}) : Enabled(std::move(enabled))
    {
        for (const char* name : {"Epic Games", "Ubisoft", "BattleNet", "GOG Galaxy"}) {
            Backend->Table.push_back({QString::fromLatin1(name), QString::fromLatin1(name)});
        }
        Backend->Accounts[QStringLiteral("BattleNet")] = {{QStringLiteral("a@x"), QStringLiteral("alice")},
                                                          {QStringLiteral("b@x"), QStringLiteral("bob")}};
        GameAccountPageViewModel::Options options;
        options.Backend = Backend;
        options.Toast = Toast;
        options.EnabledPlatforms = [this] { return Enabled; };
        options.StoreEnabledPlatforms = [this](const QStringList& names) { Enabled = names; };
        Model = std::make_unique<GameAccountPageViewModel>(std::move(options));
    }
    QStringList Tabs() const
    {
        QStringList names;
        for (const auto& tab : Model->Platforms()) {
            names << tab.toMap().value(QStringLiteral("fullName")).toString();
        }
        return names;
    }
    void Settle() { LumoraTest::Await(Model->LastOperation()); }
};

} // namespace

TEST(GameAccountPage, TabsFollowTheTableAndTheStoredChoice)
{
    Page page({QStringLiteral("GOG Galaxy"), QStringLiteral("Epic Games"), QStringLiteral("Gone")});
    EXPECT_EQ(page.Tabs(), L({"Steam", "Epic Games", "GOG Galaxy"}));
    EXPECT_EQ(page.Model->AddablePlatforms(), L({"Ubisoft", "BattleNet"}));
    EXPECT_TRUE(page.Model->IsSelectedSteam());

    page.Model->addPlatform(QStringLiteral("BattleNet"));
    page.Settle();
    EXPECT_EQ(page.Tabs(), L({"Steam", "Epic Games", "BattleNet", "GOG Galaxy"}));
    EXPECT_EQ(page.Enabled, L({"Epic Games", "BattleNet", "GOG Galaxy"}));
    EXPECT_EQ(page.Model->SelectedPlatform(), S("BattleNet"));
    EXPECT_EQ(page.Model->Accounts().size(), 2);

    // Steam stays; removing another tab keeps the selection, removing the selected one goes to Steam.
    page.Model->removePlatform(QStringLiteral("Steam"));
    ASSERT_EQ(page.Toast->Shown.size(), 1u);
    EXPECT_EQ(page.Toast->Shown[0].first, ToastIcon::Warning);
    page.Model->removePlatform(QStringLiteral("Epic Games"));
    EXPECT_EQ(page.Model->SelectedPlatform(), S("BattleNet"));
    page.Model->removePlatform(QStringLiteral("BattleNet"));
    page.Settle();
    EXPECT_TRUE(page.Model->IsSelectedSteam());
    EXPECT_EQ(page.Enabled, L({"GOG Galaxy"}));
    EXPECT_FALSE(page.Backend->Calls.filter(QStringLiteral("delete")).size()) << "saved accounts are kept";
}

TEST(GameAccountPage, AnUnsavedSignedInAccountIsOfferedForSavingBeforeTheSwitch)
{
    Page page({QStringLiteral("BattleNet")});
    page.Model->SetSelectedIndex(1);
    page.Settle();
    page.Backend->SwitchAnswers = {{GameAccountOutcome::CurrentNotSaved, {}, {}}};
    page.Model->switchTo(QStringLiteral("a@x"));
    page.Settle();
    ASSERT_TRUE(page.Model->PendingSwitch());
    EXPECT_EQ(page.Model->PendingAccountName(), S("alice"));

    // A failed save switches nothing.
    page.Backend->SaveAnswer = {GameAccountOutcome::Failed, QStringLiteral("disk full"), {}};
    page.Backend->Calls.clear();
    page.Model->saveCurrentThenSwitch(QStringLiteral("carol"));
    page.Settle();
    EXPECT_EQ(page.Backend->Calls, L({"save BattleNet carol"}));
    EXPECT_EQ(page.Toast->Shown.back(), std::make_pair(ToastIcon::Error, QStringLiteral("disk full")));

    // Saved, then switched.
    page.Backend->SwitchAnswers = {{GameAccountOutcome::CurrentNotSaved, {}, {}}};
    page.Model->switchTo(QStringLiteral("a@x"));
    page.Settle();
    page.Backend->SaveAnswer = {GameAccountOutcome::Done, {}, {}};
    page.Backend->Calls.clear();
    page.Model->saveCurrentThenSwitch(QStringLiteral("carol"));
    page.Settle();
    EXPECT_EQ(page.Backend->Calls, L({"save BattleNet carol", "switch BattleNet a@x", "load BattleNet"}));
    EXPECT_FALSE(page.Model->PendingSwitch());

    // Or switched, letting the unsaved account go; or nothing at all.
    page.Backend->SwitchAnswers = {{GameAccountOutcome::CurrentNotSaved, {}, {}}};
    page.Model->switchTo(QStringLiteral("b@x"));
    page.Settle();
    page.Backend->Calls.clear();
    page.Model->switchWithoutSaving();
    page.Settle();
    EXPECT_EQ(page.Backend->Calls.value(0), S("switch BattleNet b@x discard"));
    page.Backend->SwitchAnswers = {{GameAccountOutcome::CurrentNotSaved, {}, {}}};
    page.Model->switchTo(QStringLiteral("b@x"));
    page.Settle();
    page.Backend->Calls.clear();
    page.Model->cancelPendingSwitch();
    EXPECT_FALSE(page.Model->PendingSwitch());
    EXPECT_TRUE(page.Backend->Calls.isEmpty());
}

TEST(GameAccountPage, FailuresAreShownAsFailures)
{
    Page page({QStringLiteral("BattleNet")});
    page.Model->SetSelectedIndex(1);
    page.Settle();
    page.Backend->SwitchAnswers = {
        {GameAccountOutcome::Failed, QStringLiteral("Failed to finish BattleNet process"), {}},
        {GameAccountOutcome::AlreadyCurrent,
         QStringLiteral("Already the currently logged in account (no operation is performed)"),
         {}}};
    page.Model->switchTo(QStringLiteral("a@x"));
    page.Settle();
    EXPECT_EQ(page.Toast->Shown.back(),
              std::make_pair(ToastIcon::Error, QStringLiteral("Failed to finish BattleNet process")));
    page.Model->switchTo(QStringLiteral("a@x"));
    page.Settle();
    EXPECT_EQ(page.Toast->Shown.back().first, ToastIcon::Info);

    // No name, no launcher: the switcher is not asked.
    page.Backend->Calls.clear();
    page.Model->saveCurrent(QStringLiteral("  "));
    page.Backend->Launcher = false;
    page.Model->saveCurrent(QStringLiteral("dave"));
    page.Model->loginNew();
    EXPECT_TRUE(page.Backend->Calls.isEmpty());
    EXPECT_EQ(page.Toast->Shown.back().first, ToastIcon::Error);

    page.Backend->LoadFailure = QStringLiteral("Unable to read Steam's saved account list.");
    page.Model->SetSelectedIndex(0);
    page.Settle();
    EXPECT_EQ(page.Model->LoadError(), S("Unable to read Steam's saved account list."));
    EXPECT_TRUE(page.Model->Accounts().isEmpty());
}
