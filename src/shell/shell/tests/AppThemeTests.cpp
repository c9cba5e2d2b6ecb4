// SPDX-License-Identifier: GPL-3.0-or-later
// The application object's theme and accent decisions, the desktop's colour-scheme monitor (a
// real child process), and the link and copy commands' empty-argument toasts.
#include "common/core/common/Ioc.h"
#include "common/core/common/ServiceCollection.h"
#include "common/core/settings/ISettings.h"
#include "host/settings/GeneralSettings.h"
#include "host/settings/UISettings.h"
#include "shell/shell/App.h"
#include "shell/shell/ColorSchemeWatcher.h"

#include "PrivateBus.h"
#include "shell/shell/NavigationService.h"
#include "shell/shell/ShellController.h"
#include "ui-kit/view-models/AppCommands.h"
#include <QProcess>
#include <QTemporaryDir>

#include "common/core/utils/Browser.h"
#include "ui-kit/texts/Strings.h"

#include "PrivateBus.h"
#include "QtTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace Veyra::Zentrix::Client {
namespace {

using Change = App::ThemeChange;
constexpr auto Follow = AppTheme::FollowingSystem;
constexpr auto Light = AppTheme::Light;
constexpr auto Dark = AppTheme::Dark;
constexpr auto Contrast = AppTheme::HighContrast;

// DecideTheme is called with plain values, without an App or a window. A row gives the old theme,
// the next one and what the desktop shows, where an empty value means that the desktop's look is
// not known.
TEST(AppThemeTest, ThemeChangesFollowOrLeaveTheDesktopAndRedrawOnlyWhenTheLookDiffers)
{
    struct Case {
        const char* Name;
        AppTheme Old, Next;
        std::optional<bool> SystemLight;
        // The expected value reads in order: whether the look is redrawn, the theme that results,
        // and a flag. The flag is false in the rows that leave the desktop, true in those that
        // return to a known one and empty in the rest.
        Change Expected;
    };
    // Two rows to trace. From Dark to following a dark desktop the screen looks the same, so
    // nothing is redrawn and the theme stays FollowingSystem. From HighContrast to following a
    // light desktop the look differs, so it is redrawn, and the result is the concrete Light.
    const Case cases[] = {
        {"same value", Dark, Dark, true, {false, Dark, std::nullopt}},
        {"fixed to fixed", Light, Contrast, true, {true, Contrast, std::nullopt}},
        {"leaving the desktop for the look it shows", Follow, Light, true, {false, Light, false}},
        {"leaving the desktop for another look", Follow, Dark, true, {true, Dark, false}},
        {"leaving an unknown desktop", Follow, Light, std::nullopt, {true, Light, false}},
        {"back to a desktop that shows the old look", Dark, Follow, false, {false, Follow, true}},
        {"back to a desktop with another look", Contrast, Follow, true, {true, Light, true}},
        {"back to an unknown desktop", Light, Follow, std::nullopt, {true, Follow, std::nullopt}},
    };
    for (const Case& c : cases) {
        // Names the row in a failure, since every row runs through the same line.
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(App::DecideTheme(c.Old, c.Next, c.SystemLight), c.Expected);
    }
    EXPECT_EQ(App::VariantOf(Light), ThemeVariant::Light);
    EXPECT_EQ(App::VariantOf(Contrast), ThemeVariant::HighContrast);
    for (const AppTheme other : {Follow, Dark, AppTheme::Custom}) {
        EXPECT_EQ(App::VariantOf(other), ThemeVariant::Dark); // an unknown desktop shows dark
    }
}

// A real App is joined to a real ShellController with no window. What reaches the views is read
// from the shell after each change of theme or accent.
TEST(AppThemeTest, TheViewsShowTheThemeAndTheAccent)
{
    NavigationService navigation;
    ShellController shell(navigation);
    App app;
    bool systemLight = true;
    // The desktop's answer is replaced by a variable held by reference, so a later change of it is
    // what the App reads next. This has to be in place before Attach, because the check right
    // after Attach already expects the desktop's look.
    app.SystemTheme = [&systemLight] { return std::optional<bool>(systemLight); };
    app.Attach(nullptr, &shell);
    EXPECT_EQ(shell.ThemeVariantValue(), int(ThemeVariant::Light)); // following a light desktop

    app.SetTheme(Dark);
    EXPECT_EQ(app.Theme(), Dark);
    EXPECT_EQ(shell.ThemeVariantValue(), int(ThemeVariant::Dark));
    app.SetTheme(Contrast);
    EXPECT_EQ(shell.ThemeVariantValue(), int(ThemeVariant::HighContrast));
    // Changing the variable alone tells the App nothing. The new value is picked up when the theme
    // is set to follow the desktop again in the next step.
    systemLight = false;
    app.SetTheme(Follow);
    EXPECT_EQ(shell.ThemeVariantValue(), int(ThemeVariant::Dark));

    EXPECT_FALSE(shell.CustomAccent().isValid());
    // Eight digits carry the opacity first: FF is opaque, then 00, 78 and D7 are red, green and
    // blue.
    app.SetThemeAccent(QStringLiteral("#FF0078D7"));
    EXPECT_EQ(shell.CustomAccent(), QColor(0x00, 0x78, 0xD7));
    app.SetThemeAccent(QStringLiteral("not a colour")); // ignored
    EXPECT_EQ(shell.CustomAccent(), QColor(0x00, 0x78, 0xD7));
    // The word "true", in either case, drops the custom accent. An accent is set anew in each
    // round, because otherwise the second round would pass on the cleared state left by the first.
    for (const char* system : {"True", "true"}) {
        app.SetThemeAccent(QStringLiteral("#80FF0000"));
        app.SetThemeAccent(QString::fromUtf8(system));
        EXPECT_FALSE(shell.CustomAccent().isValid()) << system;
    }
    // The App lets go of the shell while the shell still exists.
    app.Detach();
}

// The switch is followed through a recording hook in place of the real autostart work. Each step
// of the test either adds one entry or must add none, and the whole record is compared at the end.
TEST(AppSettingsTest, StartAtLogonFollowsItsSettingNowAndOnEveryChange)
{
    // The general and UI settings in a folder of their own, saved there.
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    // The settings are reached through static accessors, so values left by another test would show
    // here. They are reset at the start and again at the end.
    GeneralSettings::ResetForTesting();
    UISettings::ResetForTesting();
    Veyra::Common::ServiceCollection services;
    // For one settings model this resets it, loads it from the temporary folder and runs the
    // registration it gives back on the shared collection. An ASSERT in here ends only the lambda,
    // not the test.
    const auto load = [&]<typename Model>(std::shared_ptr<OptionsMonitor<Model>> monitor) {
        ISettings::ResetForTesting<Model>();
        ISettings::ConfigureServices configure;
        ISettings::Load<Model>(false, configure, monitor, data.path());
        ASSERT_TRUE(configure);
        configure(services);
    };
    // The empty pointer gives the model's type, from which the template parameter is deduced.
    load(std::shared_ptr<OptionsMonitor<GeneralSettings_>>());
    load(std::shared_ptr<OptionsMonitor<UISettings_>>());
    // The provider is built after both loads, which put their registrations into the collection.
    Veyra::Common::Ioc::SetProvider(services.BuildServiceProvider());
    NavigationService navigation;
    ShellController shell(navigation);
    App app;
    // (on, turned): the value found at start, then each turn of the switch.
    std::vector<std::pair<bool, bool>> applied;
    // The hook is set before Attach and the subscription, so that the value found at the start is
    // recorded as well.
    app.BootAutoStart = [&applied](bool on, bool turned) { applied.emplace_back(on, turned); };
    app.Attach(nullptr, &shell);
    app.InitSettingSubscribe();
    GeneralSettings::AutoRunOnStartup().SetValue(true);
    // A failed write puts the switch back without applying it again.
    app.PutBootAutoStartBack(false);
    // The stored value is back to false, although the record compared below holds no entry for it.
    EXPECT_FALSE(GeneralSettings::AutoRunOnStartup().Value());
    GeneralSettings::AutoRunOnStartup().SetValue(true);
    GeneralSettings::AutoRunOnStartup().SetValue(false);
    app.Detach();
    GeneralSettings::AutoRunOnStartup().SetValue(true); // the subscription ended with the window
    // Entry by entry: false is found at the start, the first true is a turn, putting it back adds
    // nothing, the second true is a turn, false is a turn, and the true set after Detach adds
    // nothing. That makes four.
    EXPECT_EQ(applied, (std::vector<std::pair<bool, bool>>{{false, false}, {true, true}, {true, true}, {false, true}}));
    // The provider is shared by the whole process as well, so it is taken out before the settings
    // are reset.
    Veyra::Common::Ioc::SetProvider(nullptr);
    GeneralSettings::ResetForTesting();
    UISettings::ResetForTesting();
}

// ParseSetting gets the three parts of a portal setting: namespace, key and value. It gives Light
// or Dark only when all three fit, and Unknown otherwise.
TEST(ColorSchemeWatcherTest, ThePortalsValueReadsAsLightOrDark)
{
    const QString appearance = QStringLiteral("org.freedesktop.appearance");
    const QString scheme = QStringLiteral("color-scheme");
    // In the portal's terms 1 prefers dark, 2 prefers light and 0 states no preference, which
    // counts as light here. A number beyond these, such as 7, is Unknown and not a default.
    EXPECT_EQ(ColorSchemeWatcher::ParseSetting(appearance, scheme, QVariant(1u)), LightOrDark::Dark);
    EXPECT_EQ(ColorSchemeWatcher::ParseSetting(appearance, scheme, QVariant(2u)), LightOrDark::Light);
    EXPECT_EQ(ColorSchemeWatcher::ParseSetting(appearance, scheme, QVariant(0u)), LightOrDark::Light);
    EXPECT_EQ(ColorSchemeWatcher::ParseSetting(appearance, scheme, QVariant(7u)), LightOrDark::Unknown);
    // The value has to be a number. The word "dark" is not read, however clear it looks.
    EXPECT_EQ(ColorSchemeWatcher::ParseSetting(appearance, scheme, QVariant(QStringLiteral("dark"))),
              LightOrDark::Unknown);
    // The same 1 under another key or in another namespace says nothing about the colour scheme,
    // so both are Unknown.
    EXPECT_EQ(ColorSchemeWatcher::ParseSetting(appearance, QStringLiteral("accent-color"), QVariant(1u)),
              LightOrDark::Unknown);
    EXPECT_EQ(ColorSchemeWatcher::ParseSetting(QStringLiteral("org.gnome.desktop.interface"), scheme, QVariant(1u)),
              LightOrDark::Unknown);
    // Read's answer comes wrapped twice.
    EXPECT_EQ(ColorSchemeWatcher::ParseSetting(
                  appearance, scheme, QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(1u))))),
              LightOrDark::Dark);
}

// A stand-in of the desktop's portal on a bus of the test's own: the preference it holds at the
// start is read (the answer a variant in a variant, as the portal gives it), each change it
// signals is followed, and stray signals (another namespace or key, a value of another type,
// another path) change nothing.
TEST(ColorSchemeWatcherTest, ThePortalsPreferenceIsReadAtStartAndFollowed)
{
    LumoraTest::PrivateBus bus;
    ASSERT_TRUE(bus.IsRunning());
    LumoraTest::ScriptedBusObject settings(QStringLiteral("org.freedesktop.portal.Settings"));
    // Held by reference in the reply below, so changing it later changes what the next Read is
    // told.
    uint scheme = 1; // prefer dark
    settings.reply = [&scheme](const QDBusMessage& call) {
        return call.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(scheme)))));
    };
    ASSERT_TRUE(bus.Serve(QStringLiteral("org.freedesktop.portal.Desktop"),
                          QStringLiteral("/org/freedesktop/portal/desktop"), &settings));

    // The watcher has a connection of its own, apart from the "portal" one that sends the signals
    // further down, so the messages really cross the bus.
    ColorSchemeWatcher watcher(bus.Connect(QStringLiteral("program")));
    std::vector<bool> changes;
    // Connected before Start, so that the first reading is recorded too. The argument is true for
    // light, so a dark desktop adds false.
    QObject::connect(&watcher, &ColorSchemeWatcher::Changed, [&changes](bool light) { changes.push_back(light); });
    watcher.Start();
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return !changes.empty(); }));
    EXPECT_EQ(changes, std::vector<bool>{false});
    EXPECT_EQ(watcher.Current(), LightOrDark::Dark);
    // One Read is enough for the start, and it asks for exactly this namespace and key.
    ASSERT_EQ(settings.received.size(), 1u);
    EXPECT_EQ(settings.received[0].member, QStringLiteral("Read"));
    EXPECT_EQ(settings.received[0].arguments,
              (QVariantList{QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme")}));

    QDBusConnection portal = bus.Connect(QStringLiteral("portal"));
    // Builds a SettingChanged signal. The value is wrapped in a variant once here, whereas the
    // answer to Read above is wrapped twice, so the watcher has to cope with both depths.
    const auto changed = [&portal](const QString& path, const QString& nameSpace, const QString& key,
                                   const QVariant& value) {
        QDBusMessage signal = QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.portal.Settings"),
                                                         QStringLiteral("SettingChanged"));
        signal << nameSpace << key << QVariant::fromValue(QDBusVariant(value));
        ASSERT_TRUE(portal.send(signal));
    };
    const QString desktop = QStringLiteral("/org/freedesktop/portal/desktop");
    const QString appearance = QStringLiteral("org.freedesktop.appearance");
    // The stray signals go out before the two real ones. The bus keeps the order of messages from
    // one sender to one receiver, so once the real changes have arrived the strays have been
    // delivered as well.
    changed(desktop, QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("gtk-theme"),
            QVariant(QStringLiteral("x")));
    changed(desktop, appearance, QStringLiteral("accent-color"), QVariant(2u));
    changed(desktop, appearance, QStringLiteral("color-scheme"), QVariant(QStringLiteral("light")));
    changed(QStringLiteral("/elsewhere"), appearance, QStringLiteral("color-scheme"), QVariant(2u));
    changed(desktop, appearance, QStringLiteral("color-scheme"), QVariant(2u));
    changed(desktop, appearance, QStringLiteral("color-scheme"), QVariant(1u));
    // Three entries: the reading at the start and the two signals that count.
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return changes.size() == 3; }));
    // Dark from the first reading, light for the 2, dark for the 1.
    EXPECT_EQ(changes, (std::vector<bool>{false, true, false}));
    EXPECT_EQ(watcher.Current(), LightOrDark::Dark);

    // Started again, it reads again: the portal now prefers light.
    watcher.Stop();
    // The value changes while the watcher is stopped and no signal tells of it, so the light
    // reported next can only come from a new Read.
    scheme = 2;
    watcher.Start();
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return changes.size() == 4; }));
    EXPECT_EQ(changes.back(), true);
}

// Where no portal answers, GNOME's own key tells (read off the UI thread).
TEST(ColorSchemeWatcherTest, WithoutAPortalGnomesKeyTells)
{
    // Nothing is served on this bus, so the portal's name has no one behind it and the watcher has
    // to turn to GNOME's key.
    LumoraTest::PrivateBus bus;
    ASSERT_TRUE(bus.IsRunning());
    QTemporaryDir config;
    // With the keyfile backend GSettings keeps its values in a file below XDG_CONFIG_HOME.
    // Together the two variables send the write into the temporary folder rather than the user's
    // own settings, and child processes inherit both.
    qputenv("GSETTINGS_BACKEND", "keyfile");
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QProcess set;
    // The tool takes the value in GVariant text form, so the inner single quotes are part of the
    // argument and mark it as a string.
    set.start(QStringLiteral("gsettings"), {QStringLiteral("set"), QStringLiteral("org.gnome.desktop.interface"),
                                            QStringLiteral("color-scheme"), QStringLiteral("'prefer-dark'")});
    ASSERT_TRUE(set.waitForFinished(10000));
    ASSERT_EQ(set.exitCode(), 0);

    ColorSchemeWatcher watcher(bus.Connect(QStringLiteral("program")));
    std::vector<bool> changes;
    QObject::connect(&watcher, &ColorSchemeWatcher::Changed, [&changes](bool light) { changes.push_back(light); });
    watcher.Start();
    // This wait is given 20 seconds, since the key is asked only where no portal answers.
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return !changes.empty(); }, 20000));
    EXPECT_EQ(changes, std::vector<bool>{false});
    // Later tests of the same process would otherwise inherit the redirected settings.
    qunsetenv("GSETTINGS_BACKEND");
    qunsetenv("XDG_CONFIG_HOME");
}

// The commands get their toast as a function, so the test collects icon and text instead of
// showing anything.
TEST(AppCommandsTest, EmptyArgumentsWarnAndALinkOpens)
{
    std::vector<std::pair<Veyra::Common::ToastIcon, QString>> toasts;
    const AppCommands::ShowToast toast = [&toasts](Veyra::Common::ToastIcon icon, const QString& text) {
        toasts.emplace_back(icon, text);
    };
    QStringList opened;
    // Stands in for the real opening of a link, so that no browser starts. Returning true reports
    // that the link was opened.
    Veyra::Common::Browser::SetShellOpenForTesting([&opened](const QString& link) {
        opened.append(link);
        return true;
    });
    // The first two calls have nothing to work with and end in a toast each. The third has a link,
    // which opens without a toast, so two toasts remain.
    AppCommands::OpenBrowserCommandCore(QString(), toast);
    AppCommands::CopyToClipboardCommandCore(QString(), toast);
    AppCommands::OpenBrowserCommandCore(QStringLiteral("https://example.org/help"), toast);
    // The link may be handed over after the command has returned, so its arrival is waited for.
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return !opened.isEmpty(); }));
    // The hook is static and refers to a list local to this test, so it is taken out before that
    // list goes.
    Veyra::Common::Browser::SetShellOpenForTesting(nullptr);

    ASSERT_EQ(toasts.size(), 2U);
    EXPECT_EQ(toasts[0].first, Veyra::Common::ToastIcon::Warning);
    // The expected text is looked up by the same key the program uses, so the check does not
    // depend on the language in use.
    EXPECT_EQ(toasts[0].second, Resources::Strings::GetString(u"L10nApp_OpenLinkFailed").value_or(QString()));
    EXPECT_EQ(toasts[1].first, Veyra::Common::ToastIcon::Warning);
    EXPECT_EQ(toasts[1].second, Resources::Strings::GetString(u"L10nApp_CopyFailed").value_or(QString()));
    EXPECT_EQ(opened, QStringList{QStringLiteral("https://example.org/help")});
}

// The window query of the telemetry: a shown, not minimised window whose rectangle from the origin
// overlaps a screen; never false.
TEST(AppWindowQueryTest, AWindowCountsWhenItIsNotMinimisedAndOverlapsAScreen)
{
    using State = App::WindowState;
    const std::vector<QRect> primary{QRect(0, 0, 1920, 1080)};
    // A window is given as its minimised flag and its size only. Its position plays no part: the
    // rectangle is laid from the origin, so 800 by 600 covers the pixels 0 to 799 across and 0 to
    // 599 down.
    struct Case {
        const char* name;
        std::vector<State> windows;
        std::vector<QRect> screens;
        // Either true or empty. A "no" is expressed by the empty value, as in the rows with no
        // window or no screen.
        std::optional<bool> expected;
    } cases[] = {
        {"a normal window on the primary screen", {{false, QSize(800, 600)}}, primary, true},
        {"every window minimised", {{true, QSize(800, 600)}, {true, QSize(300, 200)}}, primary, std::nullopt},
        {"a window of zero size", {{false, QSize(0, 600)}}, primary, std::nullopt},
        {"no windows", {}, primary, std::nullopt},
        {"no screens", {{false, QSize(800, 600)}}, {}, std::nullopt},
        {"a screen right of the rectangle, touching",
         {{false, QSize(800, 600)}},
         {QRect(800, 0, 1920, 1080)},
         std::nullopt},
        {"a screen overlapping by a pixel", {{false, QSize(800, 600)}}, {QRect(799, 599, 1920, 1080)}, true},
        {"one minimised, one shown", {{true, QSize(800, 600)}, {false, QSize(10, 10)}}, primary, true},
    };
    for (const Case& test : cases) {
        // The border cases follow from the pixels covered: a screen starting at x 800 only touches
        // the rectangle and gives the empty value, while one starting at 799, 599 shares the
        // single last pixel and gives true. A size of 0 by 600 covers no pixel at all.
        EXPECT_EQ(App::AnyWindowNotMinimized(test.windows, test.screens), test.expected) << test.name;
    }
}

} // namespace
} // namespace Veyra::Zentrix::Client
