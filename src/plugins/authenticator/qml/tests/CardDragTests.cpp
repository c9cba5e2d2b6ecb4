// SPDX-License-Identifier: GPL-3.0-or-later
// The list page's cards under the offscreen platform, over a vault in a temporary folder: a card
// dragged with the mouse onto the right half of another card moves after it, onto the left half
// before it, and the vault keeps the new order; the cards' names as each language shows them.
#include "plugins/authenticator/viewmodels/AuthenticatorHomePageViewModel.h"
#include "plugins/authenticator/viewmodels/AuthenticatorItemModel.h"

#include "plugins/authenticator/core/AccountPlatformAuthenticatorRepository.h"
#include "plugins/authenticator/core/AuthenticatorHelper.h"

#include "common/core/sqlite/SQLiteConnection.h"

#include "ProgramTexts.h"
#include "QtTestSupport.h"
#include "QuickTestSupport.h"

#include <QApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace {

using namespace Veyra::Zentrix::Plugins::Authenticator;

using LumoraTest::WaitUntil;

struct NoPrompts final : IVaultPrompts {
    QCoro::Task<std::optional<QString>> RequestPasswordAsync(QString, QString, bool) override
    {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<QString>> RequestTextAsync(QString, QString, QString) override { co_return std::nullopt; }
    QCoro::Task<bool> ConfirmAsync(QString, QString) override { co_return false; }
    void ShowSuccess(QString) override {}
    void ShowWarning(QString) override {}
    void ShowError(QString text) override { ADD_FAILURE() << text.toStdString(); }
};

struct PlainLegacy final : ILegacyFieldProtection {
    QByteArray ProtectEmbedded(const QByteArray& plain) override { return QByteArray("\x01\x00\x00\x00", 4) + plain; }
    std::pair<std::optional<QByteArray>, int> Read(const QByteArray& blob, const QString&) override
    {
        return {blob.mid(4), 200};
    }
};

struct CardGrid : ::testing::Test {
    virtual std::vector<const char*> EntryNames() const { return {"alpha", "beta", "gamma"}; }

    void SetUp() override
    {
        VaultRepositoryOptions options;
        options.Pbkdf2IterationsForTesting = 1000;
        repository = std::make_shared<AccountPlatformAuthenticatorRepository>(
            Veyra::Common::SQLiteConnection::Open(dir.filePath(QStringLiteral("vault.db"))), nullptr,
            std::make_shared<PlainLegacy>(), options);
        std::vector<Veyra::Zentrix::Models::AuthenticatorDTO> entries;
        for (const char* name : EntryNames()) {
            auto value = std::make_shared<VovOzoz::TOTPAuthenticator>();
            value->SetSecretKey(std::vector<std::uint8_t>(20, 7));
            value->CodeDigits = 6;
            value->Period = 30;
            Veyra::Zentrix::Models::AuthenticatorDTO entry;
            entry.Name = name;
            entry.Index = static_cast<std::int32_t>(entries.size() + 1);
            entry.Value = value;
            entries.push_back(std::move(entry));
        }
        repository->InsertOrUpdate(entries, false, QString(), false);
        auto prompts = std::make_shared<NoPrompts>();
        AuthenticatorPageContext context;
        context.Repository = repository;
        context.Prompts = prompts;
        context.Helper = std::make_shared<AuthenticatorHelper>(repository, prompts, nullptr, nullptr, nullptr);
        context.Clock = [] { return std::int64_t{1'700'000'000'000}; };
        page = std::make_unique<AuthenticatorHomePageViewModel>(std::move(context));

        ASSERT_TRUE(LumoraTest::ShowQuickView(
            window, QSize(1000, 640), QUrl(QStringLiteral("qrc:/Lumora/Authenticator/AuthenticatorHomePage.qml")),
            {{QStringLiteral("viewModel"), QVariant::fromValue(static_cast<QObject*>(page.get()))}}));
        ASSERT_TRUE(WaitUntil([&] { return Slots().size() == 3 && Shown() == Names(); }));
    }

    // The cards' slots, in grid order.
    std::vector<QQuickItem*> Slots() const
    {
        const std::vector<QQuickItem*> found = LumoraTest::ItemsNamed(window.rootObject(), QStringLiteral("cardSlot"));
        std::vector<QQuickItem*> visible;
        for (auto* slot : found)
            if (slot->isVisible() && slot->property("cardModel").value<QObject*>())
                visible.push_back(slot);
        std::sort(visible.begin(), visible.end(), [](QQuickItem* a, QQuickItem* b) {
            const QPointF pa = a->mapToScene({0, 0}), pb = b->mapToScene({0, 0});
            return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
        });
        return visible;
    }
    QQuickItem* SlotOf(const QString& name) const
    {
        for (auto* slot : Slots())
            if (qobject_cast<AuthenticatorItemModel*>(slot->property("cardModel").value<QObject*>())->AuthName() ==
                name)
                return slot;
        return nullptr;
    }
    // The names the grid shows, in its order.
    std::vector<std::string> Shown() const
    {
        std::vector<std::string> names;
        for (auto* slot : Slots())
            names.push_back(qobject_cast<AuthenticatorItemModel*>(slot->property("cardModel").value<QObject*>())
                                ->AuthName()
                                .toStdString());
        return names;
    }
    // The names the page's list holds, in its order.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (auto* item : page->Auths())
            names.push_back(item->AuthName().toStdString());
        return names;
    }
    std::vector<std::string> Stored() const
    {
        auto rows = repository->GetAllSource();
        std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
            return AccountPlatformAuthenticatorRepository::GetOrder(a) <
                   AccountPlatformAuthenticatorRepository::GetOrder(b);
        });
        auto entries = repository->ConvertToList(rows, QString(), false);
        std::vector<std::string> names;
        for (const auto& entry : entries)
            names.push_back(entry.Name);
        AccountPlatformAuthenticatorRepository::ClearDecodedSecrets(entries);
        return names;
    }

    // Presses on the middle of one card, moves in steps and lets go at a fraction of another's width.
    void Drag(QQuickItem* from, QQuickItem* onto, double fraction)
    {
        const QPoint start = from->mapToScene({from->width() / 2, from->height() / 2}).toPoint();
        const QPoint end = onto->mapToScene({onto->width() * fraction, onto->height() / 2}).toPoint();
        LumoraTest::MouseDrag(window, start, end);
    }

    QTemporaryDir dir;
    std::shared_ptr<AccountPlatformAuthenticatorRepository> repository;
    std::unique_ptr<AuthenticatorHomePageViewModel> page;
    QQuickView window;
};

TEST_F(CardGrid, DraggedCardsMoveBeforeOrAfterTheCardTheyAreDroppedOn)
{
    ASSERT_EQ(Names(), (std::vector<std::string>{"alpha", "beta", "gamma"}));
    Drag(SlotOf(QStringLiteral("alpha")), SlotOf(QStringLiteral("gamma")), 0.8);
    ASSERT_TRUE(WaitUntil([&] { return Names() == std::vector<std::string>{"beta", "gamma", "alpha"}; }));
    EXPECT_EQ(Stored(), (std::vector<std::string>{"beta", "gamma", "alpha"}));
    ASSERT_TRUE(WaitUntil([&] { return Shown() == Names(); }));

    Drag(SlotOf(QStringLiteral("alpha")), SlotOf(QStringLiteral("beta")), 0.2);
    ASSERT_TRUE(WaitUntil([&] { return Names() == std::vector<std::string>{"alpha", "beta", "gamma"}; }));
    EXPECT_EQ(Stored(), (std::vector<std::string>{"alpha", "beta", "gamma"}));
    ASSERT_TRUE(WaitUntil([&] { return Shown() == Names(); }));
}

// The names the program gives the Steam authenticators it adds, and one the person typed.
struct NamedCards : CardGrid, ::testing::WithParamInterface<std::pair<const char*, std::vector<std::string>>> {
    std::vector<const char*> EntryNames() const override { return {"(Steam)gaben", "Steam(alice)", "GitHub (bob)"}; }
    void SetUp() override
    {
        texts.emplace(GetParam().first);
        CardGrid::SetUp();
    }
    void TearDown() override { texts.reset(); }
    std::optional<LumoraTest::ProgramTexts> texts;
};

TEST_P(NamedCards, ReadWithTheSpacingOfTheLanguage)
{
    std::vector<std::string> shown;
    for (auto* title : LumoraTest::ItemsNamed(window.rootObject(), QStringLiteral("authName")))
        if (title->isVisible())
            shown.push_back(title->property("text").toString().toStdString());
    EXPECT_EQ(shown, GetParam().second);
    EXPECT_EQ(Stored(), (std::vector<std::string>{"(Steam)gaben", "Steam(alice)", "GitHub (bob)"}))
        << "the vault keeps the names as they were given";
}

INSTANTIATE_TEST_SUITE_P(Languages, NamedCards,
                         ::testing::Values(
                             std::pair<const char*, std::vector<std::string>>{
                                 "en", {"(Steam) gaben", "Steam (alice)", "GitHub (bob)"}},
                             std::pair<const char*, std::vector<std::string>>{
                                 "zh-Hans", {"（Steam）gaben", "Steam（alice）", "GitHub (bob)"}}));

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    // QtTest's mouse functions take the application for a QApplication.
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
