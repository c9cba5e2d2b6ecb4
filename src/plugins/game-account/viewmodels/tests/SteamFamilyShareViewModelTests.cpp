// SPDX-License-Identifier: GPL-3.0-or-later
// The family library sharing dialog's model: reordering, switching off and removing change only
// the dialog's list until it is saved; saving hands the list over in its order and then asks about
// the restart; pictures arrive for the entries still there.
#include "plugins/game-account/viewmodels/SteamFamilyShareViewModel.h"

#include "AwaitTask.h"
#include "FakeGameAccountBackend.h"

#include <gtest/gtest.h>

using Veyra::Zentrix::UI::ViewModels::FamilyShareEntry;
using Veyra::Zentrix::UI::ViewModels::SteamFamilyShareViewModel;

namespace {

struct Dialog {
    std::vector<FamilyShareEntry> Stored;
    std::vector<std::vector<FamilyShareEntry>> Saved;
    bool Writes = true;
    int Restarts = 0;
    QString RestartFailure;
    std::vector<std::uint64_t> Asked;
    std::shared_ptr<GameAccountPageTest::RecordingToast> Toast =
        std::make_shared<GameAccountPageTest::RecordingToast>();
    std::unique_ptr<SteamFamilyShareViewModel> Model;

    Dialog()
    {
        // As Steam's file and the settings give them: A, then D (switched off), then B, C.
        for (const auto& [id, name, off] : {std::tuple{1, "A", false}, std::tuple{4, "D", true},
                                            std::tuple{2, "B", false}, std::tuple{3, "C", false}}) {
            FamilyShareEntry entry;
            entry.SteamId3_Int = id;
            entry.SteamNickName = QString::fromLatin1(name);
            entry.Disable = off;
            Stored.push_back(entry);
        }
        SteamFamilyShareViewModel::Options options;
        options.Read = [this] { return Stored; };
        options.Save = [this](const std::vector<FamilyShareEntry>& entries) {
            Saved.push_back(entries);
            return Writes;
        };
        options.RestartSteam = [this]() -> QCoro::Task<QString> {
            ++Restarts;
            co_return QString(RestartFailure);
        };
        options.Avatar = [this](std::uint64_t steamId64) -> QCoro::Task<std::optional<QString>> {
            Asked.push_back(steamId64);
            std::optional<QString> avatar;
            if (steamId64 == 76561197960265731ull) {
                avatar = QStringLiteral("https://avatars.example/c.jpg");
            }
            co_return avatar;
        };
        options.Toast = Toast;
        Model = std::make_unique<SteamFamilyShareViewModel>(std::move(options));
    }
    QString Order(const std::vector<FamilyShareEntry>& entries) const
    {
        QString order;
        for (const auto& entry : entries) {
            order += entry.SteamNickName + (entry.Disable ? QStringLiteral("-") : QString());
        }
        return order;
    }
};

} // namespace

TEST(SteamFamilyShare, TheSavedListKeepsTheChosenOrderAndTheSwitchedOffEntries)
{
    Dialog dialog;
    LumoraTest::Await(dialog.Model->LastOperation());
    EXPECT_EQ(dialog.Order(dialog.Model->List()), QStringLiteral("AD-BC"));
    EXPECT_EQ(dialog.Asked.size(), 4u) << "one picture request per entry";
    EXPECT_EQ(dialog.Model->Entries().at(3).toMap().value(QStringLiteral("avatar")).toString(),
              QStringLiteral("https://avatars.example/c.jpg"));

    // C to the top, B off: nothing is written before the save.
    dialog.Model->move(3, 0);
    dialog.Model->setEnabled(3, false);
    dialog.Model->move(7, 0); // out of range: ignored
    EXPECT_TRUE(dialog.Saved.empty());
    dialog.Model->save();
    ASSERT_EQ(dialog.Saved.size(), 1u);
    EXPECT_EQ(dialog.Order(dialog.Saved[0]), QStringLiteral("CAD-B-"));
    ASSERT_TRUE(dialog.Model->AskRestart());
    dialog.Model->keepSteamRunning();
    EXPECT_FALSE(dialog.Model->AskRestart());
    EXPECT_EQ(dialog.Restarts, 0);

    // A removed entry is in neither list; Steam's file not written is said, and the restart
    // is still offered.
    dialog.Writes = false;
    dialog.Model->remove(1);
    dialog.Model->save();
    EXPECT_EQ(dialog.Order(dialog.Saved[1]), QStringLiteral("CD-B-"));
    EXPECT_EQ(dialog.Toast->Shown.back().first, Veyra::Common::ToastIcon::Warning);
    const auto said = dialog.Toast->Shown.size();
    dialog.Model->restartSteam();
    LumoraTest::Await(dialog.Model->LastOperation());
    EXPECT_EQ(dialog.Restarts, 1);
    EXPECT_EQ(dialog.Toast->Shown.size(), said) << "a restart that worked says nothing";

    // Steam that could not be started again is said as an error.
    dialog.RestartFailure = QStringLiteral("Failed to start the Steam process");
    dialog.Model->save();
    dialog.Model->restartSteam();
    LumoraTest::Await(dialog.Model->LastOperation());
    ASSERT_FALSE(dialog.Toast->Shown.empty());
    EXPECT_EQ(dialog.Toast->Shown.back().first, Veyra::Common::ToastIcon::Error);
    EXPECT_EQ(dialog.Toast->Shown.back().second, dialog.RestartFailure);
    dialog.Model->remove(0);
    dialog.Model->remove(0);
    dialog.Model->remove(0);
    EXPECT_TRUE(dialog.Model->IsEmpty());
}
