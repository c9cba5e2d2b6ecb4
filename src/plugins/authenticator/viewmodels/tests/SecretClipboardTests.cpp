// SPDX-License-Identifier: GPL-3.0-or-later
// The secret clipboard on the offscreen platform's clipboard, with its clearing timer run by hand.
#include "plugins/authenticator/viewmodels/SecretClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <gtest/gtest.h>

namespace {

using Veyra::Zentrix::Plugins::Authenticator::SecretClipboard;

struct Timers {
    std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> pending;
    void RunAll()
    {
        auto now = std::move(pending);
        pending.clear();
        for (auto& [delay, action] : now)
            action();
    }
};

TEST(SecretClipboard, CopiedCodeIsMarkedSecretAndClearedAfterThirtySecondsWhenUnchanged)
{
    Timers timers;
    SecretClipboard clipboard(QGuiApplication::clipboard(),
                              [&timers](std::chrono::milliseconds delay, QObject*, std::function<void()> action) {
                                  timers.pending.emplace_back(delay, std::move(action));
                              });
    clipboard.CopySecret(QStringLiteral("123456"));
    auto* system = QGuiApplication::clipboard();
    EXPECT_EQ(system->text(), QStringLiteral("123456"));
    EXPECT_EQ(system->mimeData()->data(QStringLiteral("x-kde-passwordManagerHint")), QByteArrayLiteral("secret"));
    ASSERT_EQ(timers.pending.size(), 1u);
    EXPECT_EQ(timers.pending[0].first, std::chrono::seconds(30));
    timers.RunAll();
    EXPECT_TRUE(system->text().isEmpty());
}

TEST(SecretClipboard, WhatReplacedTheCodeStays)
{
    Timers timers;
    SecretClipboard clipboard(QGuiApplication::clipboard(),
                              [&timers](std::chrono::milliseconds delay, QObject*, std::function<void()> action) {
                                  timers.pending.emplace_back(delay, std::move(action));
                              });
    auto* system = QGuiApplication::clipboard();
    clipboard.CopySecret(QStringLiteral("111111"));
    system->setText(QStringLiteral("the user's own text"));
    timers.RunAll();
    EXPECT_EQ(system->text(), QStringLiteral("the user's own text"));

    // A second copy of the same code: only the newer clearing counts, and it clears.
    clipboard.CopySecret(QStringLiteral("222222"));
    clipboard.CopySecret(QStringLiteral("222222"));
    ASSERT_EQ(timers.pending.size(), 2u);
    auto first = std::move(timers.pending[0].second);
    first();
    EXPECT_EQ(system->text(), QStringLiteral("222222"));
    timers.pending[1].second();
    EXPECT_TRUE(system->text().isEmpty());
}

} // namespace

int main(int argc, char** argv)
{
    // The test's discovery runs without the test's environment.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
