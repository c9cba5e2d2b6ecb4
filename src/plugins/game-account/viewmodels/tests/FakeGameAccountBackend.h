// SPDX-License-Identifier: GPL-3.0-or-later
// A backend of recorded calls and set answers for the account page's tests and screenshots.
#pragma once

#include "plugins/game-account/viewmodels/IGameAccountBackend.h"

#include "common/core/toast/IToast.h"

#include <map>
#include <stdexcept>

namespace GameAccountPageTest {

using namespace Veyra::Zentrix::UI::ViewModels;

// Answers the page model from public fields that a test fills in, and writes the operations it is
// asked for as text lines into Calls, in the order they arrive. Plain queries such as the platform
// table, the launcher check and the user data folder leave no line there. The coroutines contain
// no wait, so their line is recorded and their answer is ready by the time the call returns.
class FakeBackend final : public IGameAccountBackend
{
public:
    std::vector<GameAccountPlatformInfo> Table;
    std::map<QString, std::vector<GameAccountEntry>> Accounts;
    // A non-empty text makes every load throw it, whatever the platform.
    QString LoadFailure;
    QStringList Calls;
    // With one CurrentNotSaved queued, the first SwitchTo reports it and the next one reports
    // Done. SwitchSteamAs does not read this list.
    std::vector<GameAccountResult> SwitchAnswers; // consumed in order; Done when empty
    GameAccountResult SaveAnswer{GameAccountOutcome::Done, {}, {}};
    bool Launcher = true;

    std::vector<GameAccountPlatformInfo> TablePlatforms() override { return Table; }
    bool HasLauncher(const QString&) override { return Launcher; }
    QCoro::Task<std::vector<GameAccountEntry>> LoadAccounts(QString platform) override
    {
        // Recorded before the failure is thrown, so a failed load still appears in Calls.
        Calls << QStringLiteral("load ") + platform;
        if (!LoadFailure.isEmpty()) {
            // Thrown inside the coroutine, so the exception reaches the caller when the task is
            // awaited, not at the call.
            throw std::runtime_error(LoadFailure.toStdString());
        }
        // A copy: co_return of a member moves it out.
        const std::vector<GameAccountEntry> accounts = Accounts[platform];
        co_return accounts;
    }
    QCoro::Task<GameAccountResult> SwitchTo(QString platform, QString accountId, bool discardUnsaved) override
    {
        // Gives "switch BattleNet b@x discard", or the same without the last word and without a
        // trailing space.
        Calls << QStringLiteral("switch %1 %2%3")
                     .arg(platform, accountId, discardUnsaved ? QStringLiteral(" discard") : QString());
        if (SwitchAnswers.empty()) {
            co_return GameAccountResult{GameAccountOutcome::Done, {}, {}};
        }
        // Copied before the erase, which would leave a reference to the front element dangling.
        auto answer = SwitchAnswers.front();
        SwitchAnswers.erase(SwitchAnswers.begin());
        co_return answer;
    }
    QCoro::Task<GameAccountResult> SwitchSteamAs(QString accountId, SteamSignIn how) override
    {
        // (No conditional expression of class type inside a coroutine: gcc 12 miscompiles it.)
        QString choice = QString::number(how.PersonaState);
        // Offline wins over the status: the line then ends in "as offline", while status 7 alone
        // ends in "as 7".
        if (how.Offline) {
            choice = QStringLiteral("offline");
        }
        Calls << QStringLiteral("switch Steam %1 as %2").arg(accountId, choice);
        co_return GameAccountResult{GameAccountOutcome::Done, {}, {}};
    }
    QCoro::Task<GameAccountResult> SaveCurrent(QString platform, QString accountName) override
    {
        Calls << QStringLiteral("save %1 %2").arg(platform, accountName);
        co_return SaveAnswer;
    }
    QCoro::Task<GameAccountResult> LoginNew(QString platform) override
    {
        Calls << QStringLiteral("new ") + platform;
        co_return GameAccountResult{GameAccountOutcome::Done, {}, {}};
    }
    GameAccountResult DeleteAccount(const QString& platform, const QString& accountId, bool deleteUserData) override
    {
        // Accounts is left as it is, so a later load still lists the deleted account.
        Calls << QStringLiteral("delete %1 %2%3")
                     .arg(platform, accountId, deleteUserData ? QStringLiteral(" with data") : QString());
        return {GameAccountOutcome::Done, {}, {}};
    }
    GameAccountResult SetAvatar(const QString& platform, const QString& accountId, const QString& imagePath) override
    {
        Calls << QStringLiteral("avatar %1 %2 %3").arg(platform, accountId, imagePath);
        // For account a@x the avatar's path is "/data/a@x/avatar.png"; no file is made.
        return {GameAccountOutcome::Done, QStringLiteral("/data/") + accountId + QStringLiteral("/avatar.png"), {}};
    }
    GameAccountResult CreateShortcut(const QString& platform, const QString& accountId) override
    {
        Calls << QStringLiteral("shortcut %1 %2").arg(platform, accountId);
        return {GameAccountOutcome::Done, QStringLiteral("/desktop/x.desktop"), {}};
    }
    std::map<QString, QString> UserData; // account id -> folder; others have none
    GameAccountResult UserDataFolder(const QString& accountId) override
    {
        const auto found = UserData.find(accountId);
        if (found == UserData.end()) {
            return {GameAccountOutcome::Failed, QStringLiteral("no folder for ") + accountId, {}};
        }
        return {GameAccountOutcome::Done, found->second, {}};
    }
    void SetRemark(const QString& platform, const QString& accountId, const QString& remark) override
    {
        Calls << QStringLiteral("remark %1 %2 %3").arg(platform, accountId, remark);
    }
    std::map<QString, QString> LauncherPaths; // platform -> stored path
    // The map's operator[] yields an empty text for a platform without a stored path, which is the
    // interface's answer for "none".
    QString StoredLauncherPath(const QString& platform) override { return LauncherPaths[platform]; }
    QString LauncherFileName(const QString& platform) override { return platform + QStringLiteral(".exe"); }
    void StoreLauncherPath(const QString& platform, const QString& path) override
    {
        Calls << QStringLiteral("launcher %1 %2").arg(platform, path);
        // Launcher is not touched: a test that wants HasLauncher to agree with the stored path
        // sets it itself.
        LauncherPaths[platform] = path;
    }
    std::map<QString, GameAccountWebDetails> Web; // account id -> pictures
    QCoro::Task<std::optional<GameAccountWebDetails>> WebDetails(QString accountId) override
    {
        // Recorded for unknown accounts too, so tests can see which accounts were looked up even
        // when no pictures came back.
        Calls << QStringLiteral("web ") + accountId;
        const auto found = Web.find(accountId);
        co_return found != Web.end() ? std::optional(found->second) : std::nullopt;
    }
};

// Collects toasts in the order shown, so that a test can look at the last one or count them.
// Nothing is displayed and nothing expires.
class RecordingToast final : public Veyra::Common::IToast
{
public:
    std::vector<std::pair<Veyra::Common::ToastIcon, QString>> Shown;
    void Show(Veyra::Common::ToastIcon icon, const QString& text, std::optional<int>) override
    {
        Shown.emplace_back(icon, text);
    }
    void Show(Veyra::Common::ToastIcon icon, const QString& text, Veyra::Common::ToastLength) override
    {
        // Passing nullopt picks the other overload, so both ways of showing a toast end in the
        // same list; the length is dropped.
        Show(icon, text, std::nullopt);
    }
};

} // namespace GameAccountPageTest
