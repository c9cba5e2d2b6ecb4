// SPDX-License-Identifier: GPL-3.0-or-later
// Test support: a settings class of every value kind, and an environment that loads settings
// classes in a temporary data folder and installs a container with their monitors and a Qt
// main-thread service (the test thread is the UI thread).
#pragma once

#include "common/core/settings/ISettings.h"
#include "common/core/settings/SettingsCollections.h"
#include "common/core/settings/SettingsEnumTraits.h"

#include "common/core/common/Ioc.h"
#include "common/core/common/ServiceCollection.h"
#include "common/core/essentials/MainThread.h"
#include "common/core/essentials/MainThreadPlatformServiceImpl.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <tuple>
#include <vector>

namespace SettingsTest {

using namespace Veyra::Zentrix::Client;

// An enumeration stored by member name.
enum class TestMode : std::uint8_t {
    Sleep = 0,
    Hibernate = 1,
    Shutdown = 2,
    Lock = 3,
    Logout = 4,
};

} // namespace SettingsTest

// A specialization cannot be written inside SettingsTest, and it must come before the first use of
// the traits for TestMode; hence the namespace closes above and opens again below.
template <>
struct Veyra::Zentrix::Client::SettingsEnumTraits<SettingsTest::TestMode> {
    using E = SettingsTest::TestMode;
    static constexpr std::string_view TypeName = "TestMode";
    // The array size is fixed by hand: a new enumerator needs both a row and a higher count. A
    // count without its row would compile and leave an entry with an empty name.
    static constexpr std::array<SettingsEnumMember<E>, 5> Members{{
        {E::Sleep, "Sleep"},
        {E::Hibernate, "Hibernate"},
        {E::Shutdown, "Shutdown"},
        {E::Lock, "Lock"},
        {E::Logout, "Logout"},
    }};
};

namespace SettingsTest {

// One record of a list setting.
struct TestEntry {
    static constexpr std::string_view TypeName = "TestEntry";

    QString Name;
    std::int32_t Count = 0;
    std::optional<QString> Note;
    TestMode Mode = TestMode::Sleep;

    // Pairs each stored name with its member. The tuple stands after the members because its
    // initializer can name only what is already declared; a new member needs an entry here as
    // well, since nothing else links it to a name.
    static constexpr auto Fields = std::make_tuple(Field("Name", &TestEntry::Name), Field("Count", &TestEntry::Count),
                                                   Field("Note", &TestEntry::Note), Field("Mode", &TestEntry::Mode));
    // Compares every member, so tests can compare whole lists of entries.
    friend bool operator==(const TestEntry&, const TestEntry&) = default;
};

// The defaults differ from plain zero values where they can (7, 0.5, "initial"), so a value that
// was reset to zero shows up against an untouched default.
struct TestSettings_ {
    using NoteMap = OrderedMap<QString, std::optional<QString>>;

    static constexpr std::string_view Name = "TestSettings";
    static constexpr std::string_view TypeName = "TestSettings_";

    std::optional<QString> Text = QStringLiteral("initial");
    bool Flag = false;
    std::int32_t Number = 7;
    double Ratio = 0.5;
    TestMode Mode = TestMode::Sleep;
    // The three collections start as null pointers, which is a different state from an empty
    // collection; check before dereferencing them on a default object.
    std::shared_ptr<OrderedSet<QString>> Names;
    std::shared_ptr<NoteMap> Notes;
    std::shared_ptr<std::vector<TestEntry>> Entries;

    static constexpr auto Fields =
        std::make_tuple(Field("Text", &TestSettings_::Text), Field("Flag", &TestSettings_::Flag),
                        Field("Number", &TestSettings_::Number), Field("Ratio", &TestSettings_::Ratio),
                        Field("Mode", &TestSettings_::Mode), Field("Names", &TestSettings_::Names),
                        Field("Notes", &TestSettings_::Notes), Field("Entries", &TestSettings_::Entries));
};

} // namespace SettingsTest

// Instantiated once, in SettingsPropertyTests.cpp.
namespace Veyra::Zentrix::Client {
VEYRA_EXTERN_SETTINGS_STORE(SettingsTest::TestSettings_)
} // namespace Veyra::Zentrix::Client

namespace SettingsTest {

// A file that cannot be opened reads as empty, so the result alone does not tell a missing file
// from an empty one.
inline QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

// Creates missing parent folders, so a settings file can be laid down before the first Load. A
// failed assertion leaves only this function; the calling test goes on.
inline void WriteAll(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The container and the main-thread service are process-wide, so only one environment should stand
// at a time: a second would replace the first one's container, and its end would remove it.
class SettingsEnvironment
{
public:
    SettingsEnvironment() : mainThread_(std::make_shared<Veyra::Common::MainThreadPlatformServiceImpl>(true))
    {
        // EXPECT, because the ASSERT macros return from the function and cannot be used in a
        // constructor.
        EXPECT_TRUE(dir_.isValid());
    }
    ~SettingsEnvironment()
    {
        // Takes the container away so that the next test does not find monitors of a folder that
        // is about to be deleted.
        Veyra::Common::Ioc::SetProvider(nullptr);
        Veyra::Common::MainThread::ResetForTesting();
    }

    QString DataDirectory() const { return dir_.path(); }
    QString SettingsDirectory() const { return dir_.filePath(QStringLiteral("Settings")); }
    // PathOf("TestSettings") gives Settings/TestSettings.json under the data folder. The length is
    // passed on because a string_view need not end in a zero byte.
    QString PathOf(std::string_view name) const
    {
        return SettingsDirectory() + QLatin1Char('/') +
               QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())) + QStringLiteral(".json");
    }

    // Loads T afresh (as at a process start) and installs a container with every monitor
    // loaded so far.
    template <SettingsModel T>
    bool Load(bool directoryExists = true)
    {
        ISettings::ResetForTesting<T>();
        ISettings::ConfigureServices configure;
        std::shared_ptr<OptionsMonitor<T>> monitor;
        const bool result = ISettings::Load<T>(directoryExists, configure, monitor, DataDirectory());
        EXPECT_TRUE(configure);
        EXPECT_TRUE(monitor);
        // Kept for later loads: after Load<A> and then Load<B>, Install runs both functions, so
        // A's monitor is still registered in the container that replaced the first.
        configures_.push_back(configure);
        Install();
        // A false result does not fail the test by itself; the caller decides which outcome it
        // expects.
        return result;
    }

    template <SettingsModel T>
    std::shared_ptr<OptionsMonitor<T>> Monitor() const
    {
        // Asks the container installed last, so Load<T> must come first. Each Load installs a new
        // container; fetch the monitor again afterwards.
        return Veyra::Common::Ioc::Get<OptionsMonitor<T>>();
    }

    std::shared_ptr<Veyra::Common::MainThreadPlatformServiceImpl> MainThread() const { return mainThread_; }

private:
    // Builds the container from nothing each time, always with the same main-thread service
    // object. The main-thread reset comes after the new provider is set, so that a lookup made
    // from then on meets the new container.
    void Install()
    {
        Veyra::Common::ServiceCollection services;
        for (const auto& configure : configures_) {
            configure(services);
        }
        services.AddSingleton<Veyra::Common::IMainThreadPlatformService>(mainThread_);
        Veyra::Common::Ioc::SetProvider(services.BuildServiceProvider());
        Veyra::Common::MainThread::ResetForTesting();
    }

    // Declared first and so destroyed last, after the stored functions and the service are gone.
    QTemporaryDir dir_;
    std::shared_ptr<Veyra::Common::MainThreadPlatformServiceImpl> mainThread_;
    std::vector<ISettings::ConfigureServices> configures_;
};

} // namespace SettingsTest
