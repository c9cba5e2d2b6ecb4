// SPDX-License-Identifier: GPL-3.0-or-later
// The family library sharing dialog under the offscreen platform: an entry dragged with the mouse
// onto the lower half of another one moves after it, onto the upper half before it, and the save
// hands the list over in the new order; a lender is switched off and on with the theme's switch.
#include "plugins/game-account/viewmodels/SteamFamilyShareViewModel.h"

#include "QtTestSupport.h"
#include "QuickTestSupport.h"

#include <QApplication>
#include <QColor>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Veyra::Zentrix::UI::ViewModels::FamilyShareEntry;
using Veyra::Zentrix::UI::ViewModels::SteamFamilyShareViewModel;

using LumoraTest::WaitUntil;

QString Order(const std::vector<FamilyShareEntry>& entries)
{
    QString order;
    for (const auto& entry : entries)
        order += entry.SteamNickName;
    return order;
}

struct ShareList : ::testing::Test {
    void SetUp() override
    {
        SteamFamilyShareViewModel::Options options;
        options.Read = [] {
            std::vector<FamilyShareEntry> entries;
            for (const char* name : {"A", "B", "C"}) {
                FamilyShareEntry entry;
                entry.SteamId3_Int = static_cast<std::int64_t>(entries.size() + 1);
                entry.SteamNickName = QString::fromLatin1(name);
                entries.push_back(entry);
            }
            return entries;
        };
        options.Save = [this](const std::vector<FamilyShareEntry>& entries) {
            saved.push_back(Order(entries));
            return true;
        };
        model = std::make_unique<SteamFamilyShareViewModel>(std::move(options));

        ASSERT_TRUE(LumoraTest::ShowQuickView(
            window, QSize(700, 600), QUrl(QStringLiteral("qrc:/Lumora/GameAccount/FamilySharingDialog.qml")),
            {{QStringLiteral("model"), QVariant::fromValue(static_cast<QObject*>(model.get()))}}));
        ASSERT_TRUE(WaitUntil([&] { return Shown() == QStringLiteral("ABC"); }));
    }

    // The entries' slots, top to bottom.
    std::vector<QQuickItem*> Slots() const
    {
        std::vector<QQuickItem*> found = LumoraTest::ItemsNamed(window.rootObject(), QStringLiteral("shareSlot"));
        found.erase(std::remove_if(found.begin(), found.end(), [](QQuickItem* item) { return !item->isVisible(); }),
                    found.end());
        std::sort(found.begin(), found.end(), [](QQuickItem* a, QQuickItem* b) {
            return a->mapToScene({0, 0}).y() < b->mapToScene({0, 0}).y();
        });
        return found;
    }
    static QString NameOf(QQuickItem* slot)
    {
        return slot->property("modelData").toMap().value(QStringLiteral("nickname")).toString();
    }
    QString Shown() const
    {
        QString names;
        for (auto* slot : Slots())
            names += NameOf(slot);
        return names;
    }
    QQuickItem* SlotOf(const QString& name) const
    {
        for (auto* slot : Slots())
            if (NameOf(slot) == name)
                return slot;
        return nullptr;
    }

    // Presses on the middle of one entry, moves in steps and lets go at a fraction of another's
    // height.
    void Drag(QQuickItem* from, QQuickItem* onto, double fraction)
    {
        ASSERT_TRUE(from && onto);
        // Left of the entry's switch and buttons, on its picture.
        const QPoint start = from->mapToScene({30, from->height() / 2}).toPoint();
        const QPoint end = onto->mapToScene({30, onto->height() * fraction}).toPoint();
        LumoraTest::MouseDrag(window, start, end);
    }

    std::unique_ptr<SteamFamilyShareViewModel> model;
    std::vector<QString> saved;
    QQuickView window;
};

TEST_F(ShareList, DraggedEntriesMoveBeforeOrAfterTheEntryTheyAreDroppedOnAndAreSavedInThatOrder)
{
    Drag(SlotOf(QStringLiteral("A")), SlotOf(QStringLiteral("C")), 0.8);
    ASSERT_TRUE(WaitUntil([&] { return Order(model->List()) == QStringLiteral("BCA"); }))
        << Order(model->List()).toStdString();
    ASSERT_TRUE(WaitUntil([&] { return Shown() == QStringLiteral("BCA"); }));

    Drag(SlotOf(QStringLiteral("C")), SlotOf(QStringLiteral("B")), 0.2);
    ASSERT_TRUE(WaitUntil([&] { return Order(model->List()) == QStringLiteral("CBA"); }))
        << Order(model->List()).toStdString();
    ASSERT_TRUE(WaitUntil([&] { return Shown() == QStringLiteral("CBA"); }));

    EXPECT_TRUE(saved.empty()) << "nothing is written before the save";
    model->save();
    EXPECT_EQ(saved, (std::vector<QString>{QStringLiteral("CBA")}));
}

TEST_F(ShareList, ALenderIsSwitchedOffAndOnAgainWithTheThemesSwitch)
{
    // The rows are made again when the list changes: the first row's switch, as it is now.
    const auto toggle = [&]() -> QQuickItem* {
        const auto found = LumoraTest::ItemsNamed(window.rootObject(), QStringLiteral("shareEnabled0"));
        return found.size() == 1 ? found.front() : nullptr;
    };
    ASSERT_TRUE(toggle());
    QQmlExpression accent(qmlContext(toggle()), toggle(), QStringLiteral("Theme.accent"));
    const QColor on = accent.evaluate().value<QColor>();
    const auto colour = [&] {
        QQuickItem* item = toggle();
        auto* indicator = item ? item->property("indicator").value<QQuickItem*>() : nullptr;
        return indicator ? indicator->property("color").value<QColor>() : QColor();
    };
    EXPECT_EQ(colour(), on) << "a lender that shares is shown in the accent colour";

    const auto click = [&] {
        QQuickItem* item = toggle();
        ASSERT_TRUE(item);
        QTest::mouseClick(&window, Qt::LeftButton, {},
                          item->mapToScene({item->width() / 2, item->height() / 2}).toPoint());
    };
    click();
    ASSERT_TRUE(WaitUntil([&] { return model->List().front().Disable; }));
    ASSERT_TRUE(WaitUntil([&] { return colour().isValid() && colour() != on; }));
    click();
    ASSERT_TRUE(WaitUntil([&] { return !model->List().front().Disable; }));
    EXPECT_TRUE(WaitUntil([&] { return colour() == on; }));
}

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
