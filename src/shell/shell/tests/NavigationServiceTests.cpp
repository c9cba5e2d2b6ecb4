// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/shell/NavigationService.h"

#include <gtest/gtest.h>

#include <vector>

namespace Veyra::Zentrix::Client {
namespace {

// A frame that records what it was asked to show.
class RecordingFrame final : public INavigationFrame
{
public:
    struct Shown {
        QString Page;
        NavigationTransitionEffect Effect;
        bool KeepInHistory;
    };
    // Logs every Show call, including the placeholder ones that history leaves out, so a test can
    // count calls as well as pages.
    std::vector<Shown> shown;
    std::vector<QString> history;
    QString placeholder;

    QString CurrentPage() const override
    {
        // A placeholder covers the last page without removing it: with HomePage in history and a
        // placeholder set, the placeholder is current. With neither, the result is a null string.
        return !placeholder.isEmpty() ? placeholder : (history.empty() ? QString() : history.back());
    }
    void Show(const QString& page, NavigationTransitionEffect effect, bool keepInHistory) override
    {
        shown.push_back({page, effect, keepInHistory});
        if (keepInHistory) {
            // A real page ends the placeholder; otherwise CurrentPage would go on reporting it.
            placeholder.clear();
            history.push_back(page);
        } else {
            placeholder = page;
        }
    }
    // Two entries are needed, because going back from the only page would leave nothing to show.
    bool CanGoBack() const override { return history.size() > 1; }
    // Does not check for itself: pop_back on an empty vector is undefined, so CanGoBack has to be
    // asked first.
    void GoBack() override { history.pop_back(); }
};

TEST(NavigationServiceTest, ARequestBeforeTheFrameIsReplayedLastOneOnly)
{
    NavigationService navigation;
    navigation.Navigate(QStringLiteral("SettingsPage"));
    navigation.Navigate(QStringLiteral("HomePage"), NavigationTransitionEffect::SlideFromRight);
    RecordingFrame frame;
    navigation.AttachFrame(&frame);
    ASSERT_EQ(frame.shown.size(), 1U);
    EXPECT_EQ(frame.shown[0].Page, QStringLiteral("HomePage"));
    // The effect is held back together with the page, not replaced by a default on replay.
    EXPECT_EQ(frame.shown[0].Effect, NavigationTransitionEffect::SlideFromRight);

    // Replayed once: a frame attached again later does not see it a second time.
    navigation.DetachFrame(&frame);
    RecordingFrame second;
    navigation.AttachFrame(&second);
    EXPECT_TRUE(second.shown.empty());
}

TEST(NavigationServiceTest, ThePageShownAlreadyIsNotShownAgain)
{
    NavigationService navigation;
    RecordingFrame frame;
    navigation.AttachFrame(&frame);
    navigation.Navigate(QStringLiteral("HomePage"));
    navigation.Navigate(QStringLiteral("HomePage"), NavigationTransitionEffect::SlideFromLeft);
    navigation.Navigate(QStringLiteral("SettingsPage"));
    EXPECT_EQ(frame.history, (std::vector<QString>{QStringLiteral("HomePage"), QStringLiteral("SettingsPage")}));
    // Three requests, two shown: a different effect alone does not make the second HomePage
    // request a new one.
    EXPECT_EQ(frame.shown.size(), 2U);
}

TEST(NavigationServiceTest, NoPageShowsThePlaceholderWithoutHistory)
{
    NavigationService navigation;
    RecordingFrame frame;
    navigation.AttachFrame(&frame);
    navigation.Navigate(QStringLiteral("HomePage"));
    // An empty name asks for no page, and reaches the frame as the placeholder page with
    // keepInHistory false.
    navigation.Navigate(QString());
    EXPECT_EQ(frame.CurrentPage(), NavigationService::PlaceholderPage());
    EXPECT_EQ(frame.history, (std::vector<QString>{QStringLiteral("HomePage")}));
    EXPECT_FALSE(frame.shown.back().KeepInHistory);
}

TEST(NavigationServiceTest, GoBackOnlyFromTheNamedPageAndNeverWithoutAFrame)
{
    NavigationService navigation;
    navigation.GoBack(); // no frame: nothing
    RecordingFrame frame;
    navigation.AttachFrame(&frame);
    navigation.Navigate(QStringLiteral("HomePage"));
    navigation.Navigate(QStringLiteral("LoginPage"));
    // The name is a condition, not a destination: LoginPage is current, so nothing happens.
    navigation.GoBack(QStringLiteral("SettingsPage"));
    EXPECT_EQ(frame.CurrentPage(), QStringLiteral("LoginPage"));
    // Now the name matches, and history shrinks from HomePage, LoginPage to HomePage.
    navigation.GoBack(QStringLiteral("LoginPage"));
    EXPECT_EQ(frame.CurrentPage(), QStringLiteral("HomePage"));
    navigation.GoBack(); // the first page stays
    EXPECT_EQ(frame.CurrentPage(), QStringLiteral("HomePage"));

    // A detached frame is not driven any more.
    navigation.DetachFrame(&frame);
    // The frame is still alive here, so a call that wrongly reached it would show up as a changed
    // page.
    navigation.Navigate(QStringLiteral("SettingsPage"));
    EXPECT_EQ(frame.CurrentPage(), QStringLiteral("HomePage"));
}

} // namespace
} // namespace Veyra::Zentrix::Client
