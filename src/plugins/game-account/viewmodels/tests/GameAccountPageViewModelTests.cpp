// SPDX-License-Identifier: GPL-3.0-or-later
// The account page's model over a recording backend: which tabs it shows and stores, the offer to
// save an unsaved signed-in account before switching, failures shown as failures, and the Steam
// account menu's sign-in choices and folder.
#include "plugins/game-account/viewmodels/GameAccountPageViewModel.h"

#include "AwaitTask.h"
#include "FakeGameAccountBackend.h"
#include "ui-kit/texts/Strings.h"

#include <gtest/gtest.h>

using namespace GameAccountPageTest;
using Veyra::Common::ToastIcon;
using Veyra::Zentrix::Client::Resources::Strings;

namespace {

// Drives the account page's model through a Page, whose backend, toast and callbacks record into
// plain lists, and compares those lists and the model's properties with what is expected. A
// typical step sets the fake's next answer, calls the model, calls Settle so that the started work
// ends, and then checks. Each test builds its own Page; only the text culture lives outside it, so
// the tests that set it reset it at their end. Tab 0 is Steam and the enabled platforms follow in
// table order, which decides the index a test selects.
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

// The model together with everything it talks to. The callbacks capture `this`, so a Page must
// stay where it was built. Model is declared last and therefore destroyed first, while the lists
// its callbacks write to still exist.
struct Page {
    std::shared_ptr<FakeBackend> Backend = std::make_shared<FakeBackend>();
    std::shared_ptr<RecordingToast> Toast = std::make_shared<RecordingToast>();
    QStringList Enabled;
    QStringList Picks; // the picker's answers, consumed in order ("" cancels)
    QStringList PickPatterns;
    QStringList Copied;
    QStringList Opened;
    QStringList Folders; // folders given to the file manager
    // What OpenFolder reports back; the folder is recorded in Folders either way.
    bool FolderOpens = true;
    std::unique_ptr<GameAccountPageViewModel> Model;

    explicit Page(QStringList enabled = {}) : Enabled(std::move(enabled))
    {
        // The order matters: the expected tabs and the selected indexes in the tests follow from
        // it.
        for (const char* name : {"Epic Games", "Ubisoft", "BattleNet", "GOG Galaxy"}) {
            Backend->Table.push_back({QString::fromLatin1(name), QString::fromLatin1(name)});
        }
        // Only the id and the account name are filled in, so these accounts have no display name.
        Backend->Accounts[QStringLiteral("BattleNet")] = {{QStringLiteral("a@x"), QStringLiteral("alice")},
                                                          {QStringLiteral("b@x"), QStringLiteral("bob")}};
        GameAccountPageViewModel::Options options;
        options.Backend = Backend;
        options.Toast = Toast;
        options.EnabledPlatforms = [this] { return Enabled; };
        options.StoreEnabledPlatforms = [this](const QStringList& names) { Enabled = names; };
        // The coroutine reaches the Page through the lambda's own capture. It has no wait, so it
        // is finished before the call returns and cannot outlive the lambda.
        options.PickFile = [this](QString, QString, QStringList patterns) -> QCoro::Task<QString> {
            PickPatterns << patterns.join(QLatin1Char(' '));
            // A list that has run out answers like a cancelled picker.
            const QString answer = Picks.isEmpty() ? QString() : Picks.takeFirst();
            co_return answer;
        };
        options.CopyText = [this](const QString& text) { Copied << text; };
        options.OpenUrl = [this](const QString& address) { Opened << address; };
        options.OpenFolder = [this](const QString& folder) {
            Folders << folder;
            return FolderOpens;
        };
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
    // Results of work that the model starts without awaiting may be checked only after this.
    void Settle() { LumoraTest::Await(Model->LastOperation()); }
};

} // namespace

TEST(GameAccountPage, TabsFollowTheTableAndTheStoredChoice)
{
    // Stored out of table order and with a name the table lacks: the tabs come out in table order
    // behind Steam, and "Gone" gets none.
    Page page({QStringLiteral("GOG Galaxy"), QStringLiteral("Epic Games"), QStringLiteral("Gone")});
    EXPECT_EQ(page.Tabs(), L({"Steam", "Epic Games", "GOG Galaxy"}));
    EXPECT_EQ(page.Model->AddablePlatforms(), L({"Ubisoft", "BattleNet"}));
    EXPECT_TRUE(page.Model->IsSelectedSteam());

    page.Model->addPlatform(QStringLiteral("BattleNet"));
    page.Settle();
    EXPECT_EQ(page.Tabs(), L({"Steam", "Epic Games", "BattleNet", "GOG Galaxy"}));
    // Storing writes the names in table order, without Steam and without the unknown "Gone".
    EXPECT_EQ(page.Enabled, L({"Epic Games", "BattleNet", "GOG Galaxy"}));
    // Adding a platform also selects it and loads its two accounts.
    EXPECT_EQ(page.Model->SelectedPlatform(), S("BattleNet"));
    EXPECT_EQ(page.Model->Accounts().size(), 2);

    // Steam stays; removing another tab keeps the selection, removing the selected one goes to Steam.
    page.Model->removePlatform(QStringLiteral("Steam"));
    // Asserted rather than expected, since the next line reads element 0.
    ASSERT_EQ(page.Toast->Shown.size(), 1u);
    EXPECT_EQ(page.Toast->Shown[0].first, ToastIcon::Warning);
    page.Model->removePlatform(QStringLiteral("Epic Games"));
    EXPECT_EQ(page.Model->SelectedPlatform(), S("BattleNet"));
    page.Model->removePlatform(QStringLiteral("BattleNet"));
    page.Settle();
    EXPECT_TRUE(page.Model->IsSelectedSteam());
    // Four names were enabled at most with Steam counted; taking away Epic Games and BattleNet
    // leaves this one stored.
    EXPECT_EQ(page.Enabled, L({"GOG Galaxy"}));
    EXPECT_FALSE(page.Backend->Calls.filter(QStringLiteral("delete")).size()) << "saved accounts are kept";
}

TEST(GameAccountPage, AnUnsavedSignedInAccountIsOfferedForSavingBeforeTheSwitch)
{
    Page page({QStringLiteral("BattleNet")});
    page.Model->SetSelectedIndex(1);
    page.Settle();
    // Only one answer is queued, so the first switch is held back and any later one gets the
    // default Done.
    page.Backend->SwitchAnswers = {{GameAccountOutcome::CurrentNotSaved, {}, {}}};
    page.Model->switchTo(QStringLiteral("a@x"));
    page.Settle();
    ASSERT_TRUE(page.Model->PendingSwitch());
    // The name is that of the account being switched to (a@x is alice), not that of the unsaved
    // signed-in one.
    EXPECT_EQ(page.Model->PendingAccountName(), S("alice"));

    // A failed save switches nothing.
    page.Backend->SaveAnswer = {GameAccountOutcome::Failed, QStringLiteral("disk full"), {}};
    // Clearing here leaves only the calls made by the step under test, so whole lists can be
    // compared below.
    page.Backend->Calls.clear();
    page.Model->saveCurrentThenSwitch(QStringLiteral("carol"));
    page.Settle();
    // The single line shows that the failed save was followed by neither a switch nor a reload.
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
    // The order is the point: save first, then switch without "discard", then reload the list.
    EXPECT_EQ(page.Backend->Calls, L({"save BattleNet carol", "switch BattleNet a@x", "load BattleNet"}));
    EXPECT_FALSE(page.Model->PendingSwitch());

    // Or switched, letting the unsaved account go; or nothing at all.
    page.Backend->SwitchAnswers = {{GameAccountOutcome::CurrentNotSaved, {}, {}}};
    page.Model->switchTo(QStringLiteral("b@x"));
    page.Settle();
    page.Backend->Calls.clear();
    page.Model->switchWithoutSaving();
    page.Settle();
    // Only the first call is compared. value(0) gives an empty text for an empty list, so a
    // missing call fails the check instead of reading out of range.
    EXPECT_EQ(page.Backend->Calls.value(0), S("switch BattleNet b@x discard"));
    page.Backend->SwitchAnswers = {{GameAccountOutcome::CurrentNotSaved, {}, {}}};
    page.Model->switchTo(QStringLiteral("b@x"));
    page.Settle();
    page.Backend->Calls.clear();
    page.Model->cancelPendingSwitch();
    EXPECT_FALSE(page.Model->PendingSwitch());
    // Cancelling asks nothing of the backend, not even a reload.
    EXPECT_TRUE(page.Backend->Calls.isEmpty());
}

TEST(GameAccountPage, FailuresAreShownAsFailures)
{
    Page page({QStringLiteral("BattleNet")});
    page.Model->SetSelectedIndex(1);
    page.Settle();
    // One answer for each of the two switches below, in this order.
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
    // An account that is already signed in is reported as information, not as an error.
    EXPECT_EQ(page.Toast->Shown.back().first, ToastIcon::Info);

    // No name, no launcher: the switcher is not asked.
    page.Backend->Calls.clear();
    // The launcher is still present here, so it is the blank name alone that stops this save.
    page.Model->saveCurrent(QStringLiteral("  "));
    // From here on the name is valid and the absent launcher is what stops both the save and the
    // new login.
    page.Backend->Launcher = false;
    page.Model->saveCurrent(QStringLiteral("dave"));
    page.Model->loginNew();
    EXPECT_TRUE(page.Backend->Calls.isEmpty());
    EXPECT_EQ(page.Toast->Shown.back().first, ToastIcon::Error);

    // The fake throws this text on the next load, which selecting the Steam tab sets off.
    page.Backend->LoadFailure = QStringLiteral("Unable to read Steam's saved account list.");
    page.Model->SetSelectedIndex(0);
    page.Settle();
    EXPECT_EQ(page.Model->LoadError(), S("Unable to read Steam's saved account list."));
    // The BattleNet accounts loaded earlier must not stay listed under the tab whose load failed.
    EXPECT_TRUE(page.Model->Accounts().isEmpty());
}

TEST(GameAccountPage, AMissingLauncherAsksForItsPathUntilOneIsThere)
{
    // The toasts compared below are the English texts, so the culture is set before any of them is
    // made.
    Strings::SetCulture(QLocale(S("en")));
    Page page({QStringLiteral("BattleNet"), QStringLiteral("Ubisoft")});
    page.Backend->Launcher = false;
    // Table order puts Ubisoft at 1 and BattleNet at 2, although the Page was given them the other
    // way round.
    page.Model->SetSelectedIndex(2);
    page.Settle();
    // Selecting a tab whose launcher is not found opens the dialog without being asked.
    ASSERT_TRUE(page.Model->PlatformSettingsOpen());
    EXPECT_TRUE(page.Model->PlatformSettingsFirstUse());

    // Confirming without a launcher keeps the dialog open; cancelling a first use explains.
    EXPECT_FALSE(page.Model->confirmPlatformSettings());
    EXPECT_EQ(
        page.Toast->Shown.back(),
        std::make_pair(ToastIcon::Error, QStringLiteral("BattleNet The platform path is not selected correctly")));
    page.Model->cancelPlatformSettings();
    EXPECT_FALSE(page.Model->PlatformSettingsOpen());
    EXPECT_EQ(page.Toast->Shown.back().second,
              S("The path is not selected correctly, the BattleNet platform account switching function cannot be "
                "used"));

    // The picker offers the launcher's file; a cancelled pick stores nothing, a second choice
    // replaces the first.
    page.Model->openPlatformSettings();
    // Opened by hand this time, so it no longer counts as the first use.
    EXPECT_FALSE(page.Model->PlatformSettingsFirstUse());
    // Three picks follow: the first is a cancel, the other two choose a file.
    page.Picks = {QString(), S("/pfx/drive_c/a/BattleNet.exe"), S("/pfx/drive_c/b/BattleNet.exe")};
    page.Model->pickPlatformPath();
    page.Settle();
    EXPECT_TRUE(page.Backend->Calls.filter(S("launcher")).isEmpty());
    // The pattern is the fake's LauncherFileName, the platform's name with ".exe" added.
    EXPECT_EQ(page.PickPatterns, L({"BattleNet.exe"}));
    // Both picks are started before settling. Answers are handed out in call order, so the path
    // under "b" is stored last and is the one that stays.
    page.Model->pickPlatformPath();
    page.Model->pickPlatformPath();
    page.Settle();
    EXPECT_EQ(page.Model->PlatformPath(), S("/pfx/drive_c/b/BattleNet.exe"));
    // Storing a path does not change what the fake says about the launcher, so the test makes it
    // present before confirming.
    page.Backend->Launcher = true;
    EXPECT_TRUE(page.Model->confirmPlatformSettings());
    EXPECT_FALSE(page.Model->PlatformSettingsOpen());

    // Steam has no such dialog.
    page.Model->SetSelectedIndex(0);
    // With Steam selected the call has no effect, and the dialog closed above stays closed.
    page.Model->openPlatformSettings();
    EXPECT_FALSE(page.Model->PlatformSettingsOpen());
    Strings::SetCulture(std::nullopt);
}

TEST(GameAccountPage, CopyAndOpenLinkGiveTheAccountsIdsAndPages)
{
    struct Case {
        const char* Kind;
        const char* Expected;
    };
    // Account number 22202: Steam2 STEAM_0:0:11101, Steam3 [U:1:22202].
    const Case cases[] = {
        {"steam2", "STEAM_0:0:11101"},
        {"steam3", "[U:1:22202]"},
        {"steam32", "22202"},
        {"steam64", "76561197960287930"},
        {"communityUrl", "https://steamcommunity.com/profiles/76561197960287930"},
        {"nickname", "Dave"},
        {"accountName", "dave"},
        {"unknown", ""},
    };
    // 76561197960287930 - 76561197960265728 = 22202. It is even, so the Steam2 form has 0 in the
    // middle and 22202 / 2 = 11101 at the end. An unknown kind gives an empty text.
    for (const auto& c : cases) {
        EXPECT_EQ(GameAccountPageViewModel::CopyTextOf(S(c.Kind), S("76561197960287930"), S("Dave"), S("dave")),
                  S(c.Expected))
            << c.Kind;
    }
    EXPECT_EQ(GameAccountPageViewModel::LinkOf(S("steamdb"), S("76561197960287930")),
              S("https://steamdb.info/calculator/?player=76561197960287930"));
    // Only a SteamID64 goes into an address.
    for (const char* id : {"76561197960287930&x=1", "12", "", " 76561197960287930"}) {
        // The ids tried are one with extra characters behind it, one too short, an empty one and
        // one with a leading space; each gives an empty link.
        EXPECT_EQ(GameAccountPageViewModel::LinkOf(S("steamrep"), S(id)), QString()) << id;
        EXPECT_EQ(GameAccountPageViewModel::CopyTextOf(S("steam3"), S(id), {}, {}), QString()) << id;
    }
    EXPECT_EQ(GameAccountPageViewModel::LinkSites().size(), 8);

    Page page;
    // The fields are id, account name and display name, so "dave" is the login and "Dave" the
    // nickname.
    page.Backend->Accounts[S("Steam")] = {{S("76561197960287930"), S("dave"), S("Dave")}};
    page.Model->refresh();
    page.Settle();
    page.Model->copyProfile(S("steam3"), S("76561197960287930"));
    page.Model->openLink(S("steamcommunity"), S("76561197960287930"));
    page.Model->copyProfile(S("steam3"), S("76561197960000001")); // not on the page
    // One entry after two copy calls: the id that is not listed copied nothing.
    EXPECT_EQ(page.Copied, L({"[U:1:22202]"}));
    EXPECT_EQ(page.Opened, L({"https://steamcommunity.com/profiles/76561197960287930"}));
}

TEST(GameAccountPage, SteamPicturesArriveFromTheWebAndAvatarsAreCopiedForOtherPlatforms)
{
    Page page({QStringLiteral("BattleNet")});
    page.Backend->Accounts[S("Steam")] = {{S("76561197960287930"), S("dave"), S("Dave")},
                                          {S("76561197960287931"), S("erin"), S("Erin")}};
    // Only the second account has web pictures, so the first one shows what an unsuccessful lookup
    // leaves behind.
    page.Backend->Web[S("76561197960287931")] = {S("https://avatars.example/erin.gif"), S("https://x.example/f.png")};
    page.Model->refresh();
    page.Settle();
    const auto accounts = page.Model->Accounts();
    ASSERT_EQ(accounts.size(), 2);
    // A lookup without a result leaves the picture empty and does not keep the next account from
    // getting its own.
    EXPECT_EQ(accounts[0].toMap().value(S("imagePath")).toString(), QString());
    EXPECT_EQ(accounts[1].toMap().value(S("imagePath")).toString(), S("https://avatars.example/erin.gif"));
    EXPECT_EQ(accounts[1].toMap().value(S("avatarFramePath")).toString(), S("https://x.example/f.png"));
    // One lookup for each account, in list order.
    EXPECT_EQ(page.Backend->Calls.filter(S("web")), L({"web 76561197960287930", "web 76561197960287931"}));

    // Steam's avatar is its profile's; another platform takes a picked picture.
    page.Model->setAvatar(S("76561197960287930"));
    page.Model->SetSelectedIndex(1);
    page.Settle();
    page.Picks = {QString(), S("/home/u/Pictures/me.jpg")};
    page.Model->setAvatar(S("a@x"));
    page.Settle();
    EXPECT_TRUE(page.Backend->Calls.filter(S("avatar")).isEmpty()) << "a cancelled pick copies nothing";
    page.Model->setAvatar(S("a@x"));
    page.Settle();
    EXPECT_EQ(page.Backend->Calls.filter(S("avatar")), L({"avatar BattleNet a@x /home/u/Pictures/me.jpg"}));
    // Exactly the two BattleNet picks, the cancelled one included, asked the picker.
    EXPECT_EQ(page.PickPatterns.size(), 2);
    // The fake answers with the plain path "/data/a@x/avatar.png"; the model hands it to the view
    // as a file address.
    EXPECT_EQ(page.Model->Accounts()[0].toMap().value(S("imagePath")).toString(), S("file:///data/a@x/avatar.png"));

    // Deleting a Steam account may take its user data along.
    page.Model->SetSelectedIndex(0);
    page.Settle();
    page.Model->deleteAccount(S("76561197960287930"), true);
    // No Settle is needed before the check, as the backend's DeleteAccount is an ordinary call and
    // not a task.
    page.Model->deleteAccount(S("76561197960287931"), false);
    // The " with data" ending appears only for the account deleted with `true`.
    EXPECT_EQ(page.Backend->Calls.filter(S("delete")),
              L({"delete Steam 76561197960287930 with data", "delete Steam 76561197960287931"}));
}

TEST(GameAccountPage, SteamAccountsSignInOfflineOrWithAStatusAndOpenTheirUserdataFolder)
{
    Strings::SetCulture(QLocale(S("en")));
    Page page({QStringLiteral("BattleNet")});
    page.Backend->Accounts[S("Steam")] = {{S("76561197960287930"), S("dave"), S("Dave")},
                                          {S("76561197960287931"), S("erin"), S("Erin")}};
    // Only the first account has a folder; the second one is used for the failure below.
    page.Backend->UserData[S("76561197960287930")] = S("/steam/userdata/22202");
    page.Model->refresh();
    page.Settle();

    page.Model->startOffline(S("76561197960287930"));
    page.Settle();
    // 7 and 0 are the ends of the valid range, 8 and -1 lie just outside. -1 is refused here
    // although SteamSignIn uses it for "as Steam has it".
    for (const int state : {7, 0, 8, -1}) { // 8 and -1 are no statuses of Steam
        page.Model->signInAs(S("76561197960287931"), state);
        page.Settle();
    }
    page.Model->startOffline(S("76561197960000001")); // not on the page
    page.Settle();
    // Six calls were made and three reach the backend: the refused statuses and the unlisted
    // account stop in the model.
    EXPECT_EQ(page.Backend->Calls.filter(S("switch")),
              L({"switch Steam 76561197960287930 as offline", "switch Steam 76561197960287931 as 7",
                 "switch Steam 76561197960287931 as 0"}))
        << page.Backend->Calls.join(S(" | ")).toStdString();
    // The toast uses the display name. It is still the last one, so the refused calls after it
    // showed nothing on top.
    EXPECT_EQ(page.Toast->Shown.back(), std::pair(ToastIcon::Success, S("Steam has switched to account Erin")));
    // The toasts come from the text tables: in Chinese in the Chinese UI.
    Strings::SetCulture(QLocale(S("zh-CN")));
    // The page was built under the English culture, so this also shows that the text is looked up
    // when the toast is made.
    page.Model->signInAs(S("76561197960287931"), 0);
    page.Settle();
    EXPECT_EQ(page.Toast->Shown.back(),
              std::pair(ToastIcon::Success, QString::fromUtf8("Steam \xe5\xb7\xb2\xe5\x88\x87\xe6\x8d\xa2\xe5"
                                                              "\x88\xb0\xe8\xb4\xa6\xe5\x8f\xb7 Erin")));
    Strings::SetCulture(QLocale(S("en")));

    // The folder opens when there is one; otherwise the backend's reason is shown and nothing opens.
    page.Model->openUserDataFolder(S("76561197960287930"));
    page.Model->openUserDataFolder(S("76561197960287931"));
    EXPECT_EQ(page.Folders, L({"/steam/userdata/22202"}));
    EXPECT_EQ(page.Toast->Shown.back(), std::pair(ToastIcon::Error, S("no folder for 76561197960287931")));
    page.FolderOpens = false;
    // The folder exists but the file manager refuses it, so the model shows its own text instead
    // of a reason from the backend.
    page.Model->openUserDataFolder(S("76561197960287930"));
    EXPECT_EQ(page.Toast->Shown.back(), std::pair(ToastIcon::Error, S("Could not open the folder.")));

    // Not on another platform's tab.
    page.Model->SetSelectedIndex(1);
    page.Settle();
    page.Model->startOffline(S("a@x"));
    page.Model->openUserDataFolder(S("a@x"));
    page.Settle();
    // Three switches from the first part and one under the Chinese culture; the BattleNet tab adds
    // none.
    EXPECT_EQ(page.Backend->Calls.filter(S("switch")).size(), 4);
    // The successful opening and the refused one, since a refused folder is recorded too.
    EXPECT_EQ(page.Folders.size(), 2);
    Strings::SetCulture(std::nullopt);
}
