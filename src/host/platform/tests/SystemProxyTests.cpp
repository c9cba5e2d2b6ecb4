// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/platform/SystemProxyService.h"

#include "common/core/http/KdeProxySettings.h"
#include "ui-kit/texts/Strings.h"

#include "AwaitTask.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

namespace Veyra::Zentrix::Client {
namespace {

using LumoraTest::Await;

// Pins both the order and the count of the bypass list, because the desktop settings are compared
// with it entry by entry elsewhere.
TEST(SystemProxyServiceNoProxyTest, PrivateRangesFirstThenTheServiceHosts)
{
    const QStringList noProxy =
        SystemProxyService::NoProxyHostNames(QStringLiteral("api.example"), QStringLiteral("shop.example"));
    // One entry for 10.*, sixteen for 172.16.* to 172.31.*, one for 192.168.* and the two hosts
    // make 20.
    ASSERT_EQ(noProxy.size(), 20);
    EXPECT_EQ(noProxy.front(), QStringLiteral("10.*"));
    EXPECT_EQ(noProxy[1], QStringLiteral("172.16.*"));
    // The 172 block starts at index 1, so its sixteenth and last entry is at index 16.
    EXPECT_EQ(noProxy[16], QStringLiteral("172.31.*"));
    EXPECT_EQ(noProxy[17], QStringLiteral("192.168.*"));
    EXPECT_EQ(noProxy.back(), QStringLiteral("shop.example"));
    // Empty host names add no entries, which leaves the 18 private ranges.
    EXPECT_EQ(SystemProxyService::NoProxyHostNames(QString(), QString()).size(), 18);
}

// GNOME's settings in a private key file (gsettings' key-file backend).
class SystemProxyServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        // The gsettings child processes inherit this environment. With the key-file backend and a
        // private configuration folder, what one call writes the next can read, and the settings
        // of whoever runs the tests stay untouched.
        qputenv("GSETTINGS_BACKEND", "keyfile");
        qputenv("XDG_CONFIG_HOME", dir_.path().toLocal8Bit());
        // Some tests compare LastProblem with English text, so the language must not depend on the
        // machine.
        Resources::Strings::SetCulture(QLocale(QLocale::English));
    }
    // Returns the value as gsettings prints it: strings keep their quotes, as in 'manual', while
    // numbers come bare, as in 8080. If gsettings cannot be run the result is empty, which then
    // fails the comparison in the test.
    static QString Get(const char* schema, const char* key)
    {
        QProcess process;
        process.start(QStringLiteral("gsettings"), {QStringLiteral("get"), QLatin1String(schema), QLatin1String(key)});
        process.waitForFinished(10000);
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }
    // The value must be written the way gsettings parses it, so a string needs its own quotes
    // inside the C++ literal. A failed ASSERT here marks the test as failed but returns from this
    // helper alone, and the test body goes on.
    static void Set(const char* schema, const char* key, const char* value)
    {
        QProcess process;
        process.start(QStringLiteral("gsettings"),
                      {QStringLiteral("set"), QLatin1String(schema), QLatin1String(key), QLatin1String(value)});
        ASSERT_TRUE(process.waitForFinished(10000));
        ASSERT_EQ(process.exitCode(), 0);
    }

    QTemporaryDir dir_;
};

TEST_F(SystemProxyServiceTest, SwitchingOnWritesManualAndOffRestoresWhatWasThere)
{
    // The earlier values are seeded before the service exists, so that what it puts back can be
    // told from the schema's defaults.
    Set("org.gnome.system.proxy", "mode", "'none'");
    Set("org.gnome.system.proxy.http", "host", "'old.example'");
    Set("org.gnome.system.proxy.http", "port", "3128");
    SystemProxyService service({QStringLiteral("10.*"), QStringLiteral("api.example")});

    ASSERT_TRUE(Await(service.SetAsSystemProxyAsync(true, QStringLiteral("127.0.0.1"), 8080)));
    EXPECT_EQ(Get("org.gnome.system.proxy", "mode"), QStringLiteral("'manual'"));
    EXPECT_EQ(Get("org.gnome.system.proxy.http", "host"), QStringLiteral("'127.0.0.1'"));
    EXPECT_EQ(Get("org.gnome.system.proxy.http", "port"), QStringLiteral("8080"));
    // The https settings were not seeded, yet they must take the same port as http.
    EXPECT_EQ(Get("org.gnome.system.proxy.https", "port"), QStringLiteral("8080"));
    // The person's own bypass entries (GNOME's defaults here) stay, ahead of ours.
    EXPECT_EQ(Get("org.gnome.system.proxy", "ignore-hosts"),
              QStringLiteral("['localhost', '127.0.0.0/8', '::1', '10.*', 'api.example']"));

    // The restore has to bring back the seeded host and port too, not just the mode: a person who
    // later switches to manual should find old.example and 3128 again.
    Await(service.RestoreAtExitAsync());
    EXPECT_FALSE(service.SystemProxyOn());
    EXPECT_EQ(Get("org.gnome.system.proxy", "mode"), QStringLiteral("'none'"));
    EXPECT_EQ(Get("org.gnome.system.proxy.http", "host"), QStringLiteral("'old.example'"));
    EXPECT_EQ(Get("org.gnome.system.proxy.http", "port"), QStringLiteral("3128"));
}

// The restore at an end without an event loop reads each value back: where the settings
// service takes nothing (dconf whose session bus went with the display; here the memory
// backend) gsettings ends well, and the restore must not be taken for done.
TEST_F(SystemProxyServiceTest, TheRestoreAtOnceIsReadBackAndOneThatKeepsNothingIsNoRestore)
{
    Set("org.gnome.system.proxy.http", "host", "'old.example'");
    // Both rounds run the same steps and differ in the backend that is active during the restore.
    // The loop value is also the result expected from RestoreAtOnce.
    for (const bool kept : {true, false}) {
        SCOPED_TRACE(kept ? "kept" : "kept nothing");
        qputenv("GSETTINGS_BACKEND", "keyfile");
        SystemProxyService service({});
        ASSERT_TRUE(Await(service.SetAsSystemProxyAsync(true, QStringLiteral("127.0.0.1"), 8080)));
        if (!kept) {
            // The memory backend lives within one process, so a value written by one gsettings
            // call is gone when the next call reads it. The write itself still reports success.
            qputenv("GSETTINGS_BACKEND", "memory");
        }
        EXPECT_EQ(service.RestoreAtOnce(std::chrono::seconds(5)), kept);
        qputenv("GSETTINGS_BACKEND", "keyfile");
        EXPECT_EQ(Get("org.gnome.system.proxy.http", "host"),
                  kept ? QStringLiteral("'old.example'") : QStringLiteral("'127.0.0.1'"));
        // Seeds the host again so that the next round does not depend on how this one ended.
        Set("org.gnome.system.proxy.http", "host", "'old.example'");
    }
}

TEST_F(SystemProxyServiceTest, ThePersonsBypassEntriesStayAndComeBackExactly)
{
    // After C++ unescaping the third entry reads 'it\'s.example'. gsettings prints a string that
    // holds an apostrophe in double quotes, which is why the expected texts below look different
    // from this one.
    Set("org.gnome.system.proxy", "ignore-hosts", "['intranet.corp', '*.local', 'it\\'s.example', '10.*']");
    SystemProxyService service({QStringLiteral("10.*"), QStringLiteral("api.example")});
    ASSERT_TRUE(Await(service.SetAsSystemProxyAsync(true, QStringLiteral("127.0.0.1"), 8080)));
    // The order is the person's entries, then the loopback names, then the service's own. 10.* is
    // in both lists and appears once, at the person's place.
    EXPECT_EQ(Get("org.gnome.system.proxy", "ignore-hosts"),
              QStringLiteral("['intranet.corp', '*.local', \"it's.example\", '10.*', 'localhost', '127.0.0.0/8', "
                             "'::1', 'api.example']"));
    // The restore must put back the list as it was read. Merely taking out the service's entries
    // would also lose the person's own 10.*.
    Await(service.RestoreAtExitAsync());
    EXPECT_EQ(Get("org.gnome.system.proxy", "ignore-hosts"),
              QStringLiteral("['intranet.corp', '*.local', \"it's.example\", '10.*']"));
}

// Covers the two pure helpers behind the bypass list: reading the array text that gsettings
// prints, and merging two lists.
TEST(SystemProxyServiceBypassTest, VariantStringArraysAreReadAsGsettingsPrintsThem)
{
    struct Case {
        const char* Text;
        QStringList Expected;
    };
    // The form @as [] is how an empty string array is printed, because its type cannot be told
    // from its elements. Text that breaks off or is no array gives an empty list, not the part
    // read so far.
    const Case cases[] = {
        {"['a', 'b']", {QStringLiteral("a"), QStringLiteral("b")}},
        {"@as []", {}},
        {"[\"it's\", 'x\\'y']", {QStringLiteral("it's"), QStringLiteral("x'y")}},
        {"['unterminated]", {}},
        {"'not an array'", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SystemProxyService::ParseVariantStrings(QLatin1String(c.Text)), c.Expected) << c.Text;
    }
    // Entries are trimmed and compared without regard to case, and the first spelling wins.
    // LOCALHOST therefore stands in for the built-in localhost, " a " becomes a, and the second
    // list adds just b.
    EXPECT_EQ(SystemProxyService::BypassList({QStringLiteral("LOCALHOST"), QStringLiteral(" a ")},
                                             {QStringLiteral("a"), QStringLiteral("b")}),
              (QStringList{QStringLiteral("LOCALHOST"), QStringLiteral("a"), QStringLiteral("127.0.0.0/8"),
                           QStringLiteral("::1"), QStringLiteral("b")}));
}

// The script address goes through its own pair of calls, and switching it off has to undo the mode
// and the address together.
TEST_F(SystemProxyServiceTest, PacSwitchesAutoAndBack)
{
    Set("org.gnome.system.proxy", "mode", "'none'");
    SystemProxyService service({});
    ASSERT_TRUE(Await(service.SetAsSystemPACProxyAsync(true, QStringLiteral("http://127.0.0.1:9/pac"))));
    EXPECT_EQ(Get("org.gnome.system.proxy", "mode"), QStringLiteral("'auto'"));
    EXPECT_EQ(Get("org.gnome.system.proxy", "autoconfig-url"), QStringLiteral("'http://127.0.0.1:9/pac'"));
    // Switching off needs no address. The mode returns to the seeded 'none' and the address to
    // what it was before the switch.
    ASSERT_TRUE(Await(service.SetAsSystemPACProxyAsync(false, QString())));
    EXPECT_EQ(Get("org.gnome.system.proxy", "mode"), QStringLiteral("'none'"));
    EXPECT_EQ(Get("org.gnome.system.proxy", "autoconfig-url"), QStringLiteral("''"));
}

TEST_F(SystemProxyServiceTest, BadValuesAreRefusedAndNothingChanges)
{
    Set("org.gnome.system.proxy", "mode", "'none'");
    SystemProxyService service({});
    // The quote in the host would end the quoted string in the text that gsettings parses.
    EXPECT_FALSE(Await(service.SetAsSystemProxyAsync(true, QStringLiteral("127.0.0.1'; x"), 8080)));
    // Ports end at 65535, so 70000 is refused.
    EXPECT_FALSE(Await(service.SetAsSystemProxyAsync(true, QStringLiteral("127.0.0.1"), 70000)));
    // The line break in the address is the reason for this refusal; a settings file made of lines
    // could not hold it as one value.
    EXPECT_FALSE(Await(service.SetAsSystemPACProxyAsync(true, QStringLiteral("http://x/\n"))));
    // The mode still reads 'none', so none of the three refused calls got as far as switching it
    // on.
    EXPECT_EQ(Get("org.gnome.system.proxy", "mode"), QStringLiteral("'none'"));
}

TEST_F(SystemProxyServiceTest, WithoutTheDesktopsProxySettingsSwitchingOnFails)
{
    // No schemas where gsettings looks: nothing on this desktop would obey a switch.
    const QByteArray dataDirs = qgetenv("XDG_DATA_DIRS");
    // gsettings looks for schemas in these folders, and the private folder has none.
    qputenv("XDG_DATA_DIRS", dir_.path().toLocal8Bit());
    SystemProxyService service({});
    EXPECT_FALSE(Await(service.SetAsSystemProxyAsync(true, QStringLiteral("127.0.0.1"), 8080)));
    // Just the start of the message is compared; the whole text is printed if the check fails.
    EXPECT_TRUE(service.LastProblem().startsWith(
        QStringLiteral("This desktop has no proxy settings that the program can switch: neither GNOME's")))
        << service.LastProblem().toStdString();
    EXPECT_FALSE(Await(service.SetAsSystemPACProxyAsync(true, QStringLiteral("http://127.0.0.1:9/pac"))));
    EXPECT_FALSE(service.SystemProxyOn());
    EXPECT_FALSE(service.PacOn());
    // Switching off succeeds when nothing was switched on, even here. The host and the port of -1
    // are not held against the call, as they matter for switching on alone.
    EXPECT_TRUE(Await(service.SetAsSystemProxyAsync(false, QString(), -1)));
    EXPECT_TRUE(Await(service.SetAsSystemPACProxyAsync(false, QString())));
    // The environment belongs to the whole test process, and later tests need the real schemas
    // again.
    qputenv("XDG_DATA_DIRS", dataDirs);
}

// GNOME's settings where no settings service keeps what is written (dconf's missing: here the
// memory backend, one per process): in a KDE session KDE's own are switched alone, elsewhere
// the switch fails and says whose settings could not be set.
TEST_F(SystemProxyServiceTest, GnomeSettingsThatKeepNothingLeaveAKdeSessionToItsOwn)
{
    qputenv("GSETTINGS_BACKEND", "memory");
    const QByteArray desktop = qgetenv("XDG_CURRENT_DESKTOP");
    qputenv("XDG_CURRENT_DESKTOP", "KDE");
    const QString kioslaverc = dir_.path() + QStringLiteral("/kioslaverc");
    const QByteArray theirs = "[Proxy Settings]\nProxyType=0\n";
    {
        // The block closes the file, and so writes it out, before the service reads it.
        QFile file(kioslaverc);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(theirs);
    }
    // Reads the file anew on each call, so the checks see what is on disk at that moment.
    const auto text = [&] {
        QFile file(kioslaverc);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    {
        SystemProxyService service({});
        // The switch succeeds although GNOME's settings kept nothing, because in a KDE session
        // writing kioslaverc is enough.
        ASSERT_TRUE(Await(service.SetAsSystemProxyAsync(true, QStringLiteral("127.0.0.1"), 8080)));
        // kioslaverc separates host and port with a space, not a colon.
        EXPECT_TRUE(text().contains("httpProxy=http://127.0.0.1 8080")) << text().toStdString();
        ASSERT_TRUE(Await(service.SetAsSystemPACProxyAsync(true, QStringLiteral("http://127.0.0.1:9/pac"))));
        EXPECT_TRUE(text().contains("ProxyType=2")) << text().toStdString();
        Await(service.RestoreAtExitAsync());
        // Compared as a whole, so keys that the switches added must be gone again as well.
        EXPECT_EQ(text(), theirs);
    }
    // The backend stays the same and the desktop's name alone changes, so the failure below comes
    // from having no KDE settings to fall back on.
    qputenv("XDG_CURRENT_DESKTOP", "GNOME");
    SystemProxyService service({});
    EXPECT_FALSE(Await(service.SetAsSystemProxyAsync(true, QStringLiteral("127.0.0.1"), 8080)));
    EXPECT_EQ(service.LastProblem(), QStringLiteral("GNOME's proxy settings (gsettings org.gnome.system.proxy) could "
                                                    "not be set: the value written was not kept (no settings service, "
                                                    "such as dconf, stores it)"));
    qputenv("XDG_CURRENT_DESKTOP", desktop);
}

// A KDE session: the person's kioslaverc in a private configuration folder, and no GNOME
// schemas, so that only KDE's settings can be switched.
class KdeProxyTest : public SystemProxyServiceTest
{
protected:
    // A file with something to lose: a comment, groups before and after the proxy group, a manual
    // proxy in use, a bypass list and a SOCKS proxy. Tests compare the restored file with this
    // text in full, so any change here must keep it in a form that the service writes back
    // unchanged.
    static constexpr const char* Theirs = "# theirs\n"
                                          "[Cache]\n"
                                          "MaximumCacheSize=51200\n"
                                          "\n"
                                          "[Proxy Settings]\n"
                                          "NoProxyFor=intranet.corp,.lan\n"
                                          "ProxyType=1\n"
                                          "ReversedException=false\n"
                                          "httpProxy=http://corp.example 3128\n"
                                          "httpsProxy=http://corp.example 3128\n"
                                          "socksProxy=socks://corp.example 1080\n"
                                          "\n"
                                          "[Other]\n"
                                          "Key=value\n";

    void SetUp() override
    {
        // The base comes first, since it points the configuration folder at dir_, where Path
        // expects kioslaverc.
        SystemProxyServiceTest::SetUp();
        // Both old values are saved before they are overwritten, for TearDown to put back.
        desktop_ = qgetenv("XDG_CURRENT_DESKTOP");
        dataDirs_ = qgetenv("XDG_DATA_DIRS");
        qputenv("XDG_CURRENT_DESKTOP", "KDE");
        qputenv("XDG_DATA_DIRS", dir_.path().toLocal8Bit());
        Write(Theirs);
    }
    // googletest calls this even when an ASSERT ended the test body early, so the changed
    // environment does not reach later tests.
    void TearDown() override
    {
        qputenv("XDG_CURRENT_DESKTOP", desktop_);
        qputenv("XDG_DATA_DIRS", dataDirs_);
    }
    QString Path() const { return dir_.path() + QStringLiteral("/kioslaverc"); }
    // Replaces the whole file. It is closed on return, so a service that reads it afterwards sees
    // the full text.
    void Write(const char* text) const
    {
        QFile file(Path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }
    // A file that cannot be opened gives a marker text, so it is not mistaken for an empty one.
    QString Text() const
    {
        QFile file(Path());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<none>");
    }
    // Looks the key up in the parsed proxy group. A missing key gives the marker, while a key that
    // is there without a value gives an empty string; the SOCKS check relies on that difference.
    QString Kde(const char* key) const
    {
        const auto group = Common::KdeProxy::ParseGroup(Text());
        const auto found = group.find(QLatin1String(key));
        return found == group.end() ? QStringLiteral("<none>") : found->second;
    }

    QByteArray desktop_;
    QByteArray dataDirs_;
};

TEST_F(KdeProxyTest, AKdeSessionGetsItsOwnProxySettingsAndGetsThemBack)
{
    SystemProxyService service({QStringLiteral("10.*"), QStringLiteral("api.example")});
    ASSERT_TRUE(Await(service.SetAsSystemProxyAsync(true, QStringLiteral("127.0.0.1"), 8080)));
    // Type 1 was already set in their file, so it is the proxy addresses below that prove the
    // switch.
    EXPECT_EQ(Kde("ProxyType"), QStringLiteral("1"));
    EXPECT_EQ(Kde("httpProxy"), QStringLiteral("http://127.0.0.1 8080"));
    EXPECT_EQ(Kde("httpsProxy"), QStringLiteral("http://127.0.0.1 8080"));
    // Their SOCKS proxy would take what goes around ours.
    EXPECT_EQ(Kde("socksProxy"), QString());
    // The same order as in GNOME's list, joined by commas: theirs, then the loopback names, then
    // the service's.
    EXPECT_EQ(Kde("NoProxyFor"), QStringLiteral("intranet.corp,.lan,localhost,127.0.0.0/8,::1,10.*,api.example"));
    // The file's other groups stay as they were.
    EXPECT_TRUE(Text().startsWith(QStringLiteral("# theirs\n[Cache]\nMaximumCacheSize=51200\n")));
    EXPECT_TRUE(Text().endsWith(QStringLiteral("\n[Other]\nKey=value\n")));

    // Goes straight from the manual proxy to the script without switching off in between.
    ASSERT_TRUE(Await(service.SetAsSystemPACProxyAsync(true, QStringLiteral("http://127.0.0.1:9/pac"))));
    EXPECT_EQ(Kde("ProxyType"), QStringLiteral("2"));
    EXPECT_EQ(Kde("Proxy Config Script"), QStringLiteral("http://127.0.0.1:9/pac"));

    Await(service.RestoreAtExitAsync());
    EXPECT_EQ(Text(), QLatin1String(Theirs));
}

// What the steering journal keeps before switching on puts KDE's settings back after a crash,
// in a new process (a new object) that never switched anything itself.
TEST_F(KdeProxyTest, TheCapturedSettingsPutKdeBackAfterACrash)
{
    // Outlives the first service object, as the journal outlives the process that crashed.
    std::map<QString, QString> captured;
    {
        SystemProxyService crashed({});
        const auto capture = crashed.CaptureSettings();
        ASSERT_TRUE(capture);
        captured = *capture;
        // A captured entry is named by the file and the key with a space between them, as in
        // "kioslaverc httpProxy".
        EXPECT_EQ(captured[QStringLiteral("kioslaverc httpProxy")], QStringLiteral("http://corp.example 3128"));
        EXPECT_TRUE(captured.contains(QStringLiteral("kioslaverc")));
        // A key that is not in the file gets no entry, so the restore can tell it from an empty
        // one. The script switch below adds this very key, and the final comparison holds only if
        // it is removed again.
        EXPECT_FALSE(captured.contains(QStringLiteral("kioslaverc Proxy Config Script"))); // not there
        ASSERT_TRUE(Await(crashed.SetAsSystemProxyAsync(true, QStringLiteral("127.0.0.1"), 26561)));
        ASSERT_TRUE(Await(crashed.SetAsSystemPACProxyAsync(true, QStringLiteral("http://127.0.0.1:26561/pac"))));
        // Makes sure that the file really was changed; otherwise the restore would pass without
        // doing anything. The block then ends without a restore having been asked for.
        ASSERT_EQ(Kde("httpProxy"), QStringLiteral("http://127.0.0.1 26561"));
    }
    // Keys it never switches are not written, even when a damaged journal names them.
    captured[QStringLiteral("kioslaverc MaximumCacheSize")] = QStringLiteral("1");
    SystemProxyService next({});
    // The foreign key is passed over and does not fail the restore. MaximumCacheSize stays 51200
    // in its own group and does not turn up in the proxy group.
    EXPECT_TRUE(Await(next.RestoreCapturedAsync(captured)));
    EXPECT_EQ(Text(), QLatin1String(Theirs));
}

TEST_F(KdeProxyTest, AKioslavercThatCannotBeWrittenFailsTheSwitchAndStaysAsItWas)
{
    // Make prepares the path for one case, starting from whatever the case before left there.
    struct Case {
        const char* Label;
        std::function<void(const QString&)> Make;
    };
    const Case cases[] = {
        {"no regular file",
         [](const QString& path) {
             // Opening a FIFO can wait until its other end is opened, so the service has to refuse
             // this path without hanging on it.
             QFile::remove(path);
             ASSERT_EQ(::mkfifo(path.toLocal8Bit().constData(), 0600), 0);
         }},
        {"locked by the administrator",
         [](const QString& path) {
             QFile::remove(path); // the case before left a FIFO there
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
             // In KDE's configuration files [$i] marks a group as immutable. The file itself could
             // be written, so the refusal must come from reading this mark.
             file.write("[Proxy Settings][$i]\nProxyType=0\n");
         }},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.Label);
        each.Make(Path());
        const QFileInfo before(Path());
        SystemProxyService service({});
        EXPECT_FALSE(Await(service.SetAsSystemProxyAsync(true, QStringLiteral("127.0.0.1"), 8080)));
        // The message must name the file. The reason after the colon differs between the cases and
        // is left open.
        EXPECT_TRUE(service.LastProblem().startsWith(QStringLiteral("KDE's proxy settings (") + Path() +
                                                     QStringLiteral(") could not be set: ")))
            << service.LastProblem().toStdString();
        EXPECT_FALSE(Await(service.SetAsSystemPACProxyAsync(true, QStringLiteral("http://127.0.0.1:9/pac"))));
        const QFileInfo after(Path());
        EXPECT_EQ(after.isFile(), before.isFile());
        EXPECT_EQ(after.lastModified(), before.lastModified());
    }
}

} // namespace
} // namespace Veyra::Zentrix::Client
