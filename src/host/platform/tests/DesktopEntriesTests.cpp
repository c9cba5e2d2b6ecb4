// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/platform/DesktopEntries.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace Veyra::Zentrix::Client {
namespace {

namespace D = DesktopEntries;

// Checks the reading and writing of desktop entries and mimeapps.list, first as plain text and
// then through files in a temporary folder. The fixture points the XDG variables at that folder,
// so the functions under test work on its autostart, applications and icon folders. Many tests
// write a file as a user might have left it, run one operation and compare the file afterwards,
// often byte for byte. Two rules run through them: text that belongs to the user stays as it was,
// and repeating an operation changes nothing more.
QString ReadText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// GoogleTest builds a new fixture for each test, so each one starts with an empty folder of its
// own.
class DesktopEntriesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Set before the test body runs, so that the paths worked out there lie in the temporary
        // folder and not in the real user's home.
        qputenv("XDG_CONFIG_HOME", (dir_.path() + QStringLiteral("/config")).toLocal8Bit());
        qputenv("XDG_DATA_HOME", (dir_.path() + QStringLiteral("/data")).toLocal8Bit());
    }
    QTemporaryDir dir_;
};

TEST(DesktopEntryTextTest, ArgumentsAndValuesCannotBreakOut)
{
    // Two layers of escaping apply. Quoting turns x"y into "x\"y", and the escaping of values then
    // doubles the backslash, which gives "x\\"y". A percent sign is doubled because a single one
    // starts a field code. Control characters are dropped, so a line break cannot begin a new key,
    // and an empty argument becomes a pair of quotes so that it still counts as one.
    const std::pair<const char*, const char*> cases[] = {
        {"plain", "plain"},       {"/opt/Lumora Games/lumora", "\"/opt/Lumora Games/lumora\""},
        {"x\"y", "\"x\\\\\"y\""}, {"$HOME", "\"\\\\$HOME\""},
        {"100%", "100%%"},        {"a\nExec=evil", "\"aExec=evil\""},
        {"\n\t", "\"\""},         {"", "\"\""},
    };
    for (const auto& [argument, quoted] : cases) {
        EXPECT_EQ(D::QuoteExecArgument(QString::fromUtf8(argument)), QString::fromUtf8(quoted)) << argument;
    }
    // In a plain value a line break is not dropped but written as the two characters \n, and a
    // backslash is doubled.
    EXPECT_EQ(D::EscapeValue(QStringLiteral("a\nExec=rm\\x")), QStringLiteral("a\\nExec=rm\\\\x"));

    // The name tries to smuggle in a second Exec line; the count below proves that only the real
    // one starts a line.
    D::Entry entry;
    entry.Name = QStringLiteral("Evil\nExec=sh");
    entry.Program = QStringLiteral("/usr/bin/lumora");
    entry.Arguments = {QStringLiteral("-clt"), QStringLiteral("c")};
    entry.FieldCode = QStringLiteral("%u");
    const QString text = D::Build(entry);
    EXPECT_TRUE(text.contains(QStringLiteral("\nExec=/usr/bin/lumora -clt c %u\n")));
    EXPECT_EQ(text.count(QStringLiteral("\nExec=")), 1);
}

TEST_F(DesktopEntriesTest, AutostartEntryAppearsAndDisappears)
{
    const QString path = D::AutoStartPath(QStringLiteral("Lumora"));
    EXPECT_EQ(path, dir_.path() + QStringLiteral("/config/autostart/Lumora.desktop"));
    ASSERT_TRUE(D::SetBootAutoStart(true, QStringLiteral("Lumora"), QStringLiteral("/opt/lumora/lumora"),
                                    QStringLiteral("/opt/lumora")));
    const QString text = ReadText(path);
    EXPECT_TRUE(text.startsWith(QStringLiteral("[Desktop Entry]\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nExec=/opt/lumora/lumora -clt c -silence\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nPath=/opt/lumora\n")));
    // Switching off needs only the name, so the program and folder are left empty.
    ASSERT_TRUE(D::SetBootAutoStart(false, QStringLiteral("Lumora"), QString(), QString()));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(D::SetBootAutoStart(false, QStringLiteral("Lumora"), QString(), QString())) << "already off";
    // A name that would lead out of the autostart folder is refused.
    EXPECT_FALSE(D::SetBootAutoStart(true, QStringLiteral("../x"), QStringLiteral("/a"), QString()));
}

// The fifth argument of SetBootAutoStart makes the difference here: false applies the value found
// at start and spares an entry that already starts this program, while true means the switch was
// turned and writes the entry anew.
TEST_F(DesktopEntriesTest, AnAutostartEntryOfThePersonsIsKeptUntilTheSwitchIsTurned)
{
    const QString path = D::AutoStartPath(QStringLiteral("Lumora"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    // The test's own executable serves as the program, so the path in the entry is that of a real,
    // runnable file.
    const QString program = QCoreApplication::applicationFilePath();
    const auto write = [&path](const QString& text) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
    };
    // Their environment, a delay and the desktop's own off.
    const QString theirs =
        QStringLiteral("[Desktop Entry]\nType=Application\nExec=env QT_SCALE_FACTOR=1.5 ") + program +
        QStringLiteral(" -clt c -silence\nX-GNOME-Autostart-Delay=30\nX-GNOME-Autostart-enabled=false\n"
                       "Hidden=true\n");
    // The entry differs from a generated one in its wrapper, its delay and its disabled state; all
    // of it must survive.
    write(theirs);
    ASSERT_TRUE(D::SetBootAutoStart(true, QStringLiteral("Lumora"), program, QString(), false));
    EXPECT_EQ(ReadText(path), theirs) << "the value found at start leaves it";

    // One that starts another program (an older copy) is made ours.
    write(QStringLiteral("[Desktop Entry]\nExec=/opt/old/lumora -clt c -silence\n"));
    // The same call with false as above, but the Exec line names another path, so the entry is
    // replaced.
    ASSERT_TRUE(D::SetBootAutoStart(true, QStringLiteral("Lumora"), program, QString(), false));
    EXPECT_TRUE(ReadText(path).contains(QStringLiteral("\nExec=") + D::QuoteExecArgument(program)));

    // The switch turned on writes it as the program's.
    write(theirs);
    ASSERT_TRUE(D::SetBootAutoStart(true, QStringLiteral("Lumora"), program, QString(), true));
    // The user's file had this key as false; turning the switch on overrides that.
    EXPECT_TRUE(ReadText(path).contains(QStringLiteral("\nX-GNOME-Autostart-enabled=true\n")));

    // Where no entry can be written, the reason comes back.
    ASSERT_TRUE(QDir(QFileInfo(path).absolutePath()).removeRecursively());
    QFile inTheWay(QFileInfo(path).absolutePath()); // a file where the folder must be
    ASSERT_TRUE(inTheWay.open(QIODevice::WriteOnly));
    inTheWay.close();
    QString error;
    // The folder's path is now taken by a plain file, so it cannot be made. The call returns false
    // and its message names that path.
    EXPECT_FALSE(D::SetBootAutoStart(true, QStringLiteral("Lumora"), program, QString(), true, &error));
    EXPECT_TRUE(error.contains(QFileInfo(path).absolutePath())) << error.toStdString();
}

// The person's own way of starting the program at logon stays, whatever wraps it; an entry that
// no longer starts this program is written anew at the next start.
TEST_F(DesktopEntriesTest, AnAutostartEntryThatStartsThisProgramThroughAnyWrapperStays)
{
    const QString path = D::AutoStartPath(QStringLiteral("Lumora"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    const QString program = QCoreApplication::applicationFilePath();
    // The same file name in another folder, so a comparison by name alone would wrongly keep the
    // entry.
    const QString other = QStringLiteral("/opt/old/") + QFileInfo(program).fileName();
    struct Case {
        QString exec;
        bool kept;
    };
    // Each row is an Exec line and whether it must be kept. It is kept when the command that runs
    // in the end is this program, through env, nice, a shell's -c text or the dynamic loader. It
    // is replaced when the path is only an argument, as in "echo <program>" or "--library-path
    // <program>", when it is only the start of a longer name (".old"), or when it is a script
    // given to sh.
    const Case cases[] = {
        {QStringLiteral("sh -c \"sleep 20; exec %1 -clt c -silence\"").arg(program), true},
        {QStringLiteral("nice -n 10 %1 -clt c -silence").arg(program), true},
        {QStringLiteral("env QT_SCALE_FACTOR=1.5 %1 -clt c -silence").arg(program), true},
        {QStringLiteral("systemd-inhibit --why=x ionice -c3 \"%1\" -clt c -silence").arg(program), true},
        {QStringLiteral("bash -c 'sleep 5 && %1 -clt c -silence'").arg(program), true},
        {QStringLiteral("sh -c \"sleep 20; exec %1 -clt c -silence\"").arg(other), false},
        {QStringLiteral("nice -n 10 %1 -clt c -silence").arg(other), false},
        {QStringLiteral("nice -n 10 %1.old -clt c -silence").arg(program), false},
        {QStringLiteral("sh -c \"sleep 20\""), false},
        {QStringLiteral("flatpak-spawn --host --env=A=1 %1 -clt c -silence").arg(program), true},
        {QStringLiteral("env -u HOME -S \"QT_SCALE_FACTOR=2 %1 -clt c -silence\"").arg(program), true},
        {QStringLiteral("taskset -c 0-3 timeout 1h %1 -clt c -silence").arg(program), true},
        {QStringLiteral("sh -lc 'QT_SCALE_FACTOR=2 exec %1 -clt c -silence'").arg(program), true},
        {QStringLiteral("sh -c \"if true; then %1 -clt c -silence; fi\"").arg(program), true},
        // Through the dynamic loader, with its options, as a file that may not be run by itself runs.
        {QStringLiteral("/lib64/ld-linux-x86-64.so.2 %1 -clt c -silence").arg(program), true},
        {QStringLiteral("nice -n 5 /lib/ld-linux-aarch64.so.1 --argv0 lumora %1 -clt c -silence").arg(program), true},
        {QStringLiteral("/lib64/ld-linux-x86-64.so.2 %1 -clt c -silence").arg(other), false},
        {QStringLiteral("/lib64/ld-linux-x86-64.so.2 --library-path %1 /bin/true").arg(program), false},
        // Programs that only name it start something else.
        {QStringLiteral("echo %1 -clt c -silence").arg(program), false},
        {QStringLiteral("notify-send \"Start %1 by hand\"").arg(program), false},
        {QStringLiteral("env A=1 echo %1 -clt c -silence").arg(program), false},
        {QStringLiteral("sh -c \"echo %1 -clt c -silence; sleep 1\"").arg(program), false},
        {QStringLiteral("bash -c 'notify-send \"Start %1\"'").arg(program), false},
        {QStringLiteral("nice -n 10 xdg-open %1").arg(program), false},
        {QStringLiteral("sh %1").arg(program), false},
    };
    for (const Case& c : cases) {
        const QString theirs = QStringLiteral("[Desktop Entry]\nType=Application\nExec=") + c.exec +
                               QStringLiteral("\nX-GNOME-Autostart-Delay=30\n");
        {
            // The inner block closes the file, so its text is on disk before SetBootAutoStart
            // reads it.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(theirs.toUtf8());
        }
        ASSERT_TRUE(D::SetBootAutoStart(true, QStringLiteral("Lumora"), program, QString(), false));
        const QString after = ReadText(path);
        if (c.kept) {
            // Compared as a whole, so the delay key is covered too.
            EXPECT_EQ(after, theirs) << c.exec.toStdString();
        } else {
            // A replaced entry starts the program directly, with no wrapper left in front of it.
            EXPECT_TRUE(after.contains(QStringLiteral("\nExec=") + D::QuoteExecArgument(program) +
                                       QStringLiteral(" -clt c -silence\n")))
                << c.exec.toStdString() << "\n"
                << after.toStdString();
        }
    }
}

// Registers, registers again and unregisters, with an existing default and an added association
// that must come through untouched.
TEST_F(DesktopEntriesTest, SchemeHandlerIsRegisteredBesideOtherDefaults)
{
    const QString mimeApps = dir_.path() + QStringLiteral("/config/mimeapps.list");
    ASSERT_TRUE(QDir().mkpath(dir_.path() + QStringLiteral("/config")));
    {
        QFile file(mimeApps);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(
            "[Default Applications]\ntext/html=firefox.desktop\n\n[Added Associations]\nimage/png=eog.desktop\n");
    }
    ASSERT_TRUE(D::RegisterUrlScheme(QStringLiteral("/opt/lumora/lumora")));
    const QString handler = ReadText(dir_.path() + QStringLiteral("/data/applications/lumora-url-handler.desktop"));
    EXPECT_TRUE(handler.contains(QStringLiteral("\nExec=/opt/lumora/lumora %u\n")));
    EXPECT_TRUE(handler.contains(QStringLiteral("\nMimeType=x-scheme-handler/lmr;\n")));
    // The new line goes first in its section; the rest of the text keeps its order and its blank
    // line.
    EXPECT_EQ(ReadText(mimeApps),
              QStringLiteral("[Default Applications]\nx-scheme-handler/lmr=lumora-url-handler.desktop\n"
                             "text/html=firefox.desktop\n\n[Added Associations]\nimage/png=eog.desktop\n"));
    // A second registration must find the existing line and not add another.
    ASSERT_TRUE(D::RegisterUrlScheme(QStringLiteral("/opt/lumora/lumora")));
    EXPECT_EQ(ReadText(mimeApps).count(QStringLiteral("x-scheme-handler/lmr=")), 1);

    ASSERT_TRUE(D::UnregisterUrlScheme());
    EXPECT_FALSE(QFile::exists(dir_.path() + QStringLiteral("/data/applications/lumora-url-handler.desktop")));
    // Exactly the text from before the registration, so taking the line out leaves no empty line
    // behind.
    EXPECT_EQ(
        ReadText(mimeApps),
        QStringLiteral(
            "[Default Applications]\ntext/html=firefox.desktop\n\n[Added Associations]\nimage/png=eog.desktop\n"));
    // With an empty list the section is created along with the line.
    EXPECT_EQ(
        D::WithDefaultApplication(QByteArray(), QStringLiteral("x-scheme-handler/lmr"), QStringLiteral("a.desktop")),
        QByteArray("[Default Applications]\nx-scheme-handler/lmr=a.desktop\n"));
}

TEST_F(DesktopEntriesTest, TheAccountsActionsChangeOnlyTheirOwnLinesOfTheLaunchersText)
{
    // The lone byte 0xE9 is not valid UTF-8, so decoding and encoding the text again would damage
    // it; the CR LF line ends must survive as well. Of the two actions, "mine" belongs to the user
    // and "quick-start-1" is an old account's.
    const QByteArray theirs =
        "[Desktop Entry]\r\nName=My Zentra \xe9\r\nExec=env QT_SCALE_FACTOR=1.5 /opt/lumora/lumora\r\n"
        "Actions=mine;quick-start-1;\r\n\r\n[Desktop Action mine]\r\nName=Mine\r\nExec=/bin/true\r\n"
        "\r\n[Desktop Action quick-start-1]\r\nName=Old account\r\nExec=/opt/lumora/lumora -clt steam\r\n";
    // Fewer old account actions than new ones: one is replaced and one is added.
    const std::vector<D::Action> actions{
        {QStringLiteral("quick-start-1"),
         QStringLiteral("Alice"),
         {QStringLiteral("-clt"), QStringLiteral("steam"), QStringLiteral("-account"), QStringLiteral("alice")},
         QString()},
        {QStringLiteral("quick-start-2"),
         QStringLiteral("Bob"),
         {QStringLiteral("-clt"), QStringLiteral("steam"), QStringLiteral("-account"), QStringLiteral("bob")},
         QString()}};
    // The last argument marks which action ids belong to the accounts. Groups with other ids, here
    // "mine", are left alone.
    const QByteArray updated =
        D::WithActions(theirs, QStringLiteral("/opt/lumora/lumora"), actions, QLatin1String(D::AccountActionIds));
    // "Actions=mine;quick-start-1;" gains "quick-start-2;" and keeps "mine" in front. The old
    // account's group is replaced by Alice's, and new lines take over the file's CR LF ends. The
    // main Exec line with its env wrapper is not touched.
    EXPECT_EQ(updated,
              QByteArray("[Desktop Entry]\r\nName=My Zentra \xe9\r\nExec=env QT_SCALE_FACTOR=1.5 /opt/lumora/lumora\r\n"
                         "Actions=mine;quick-start-1;quick-start-2;\r\n\r\n[Desktop Action mine]\r\nName=Mine\r\n"
                         "Exec=/bin/true\r\n\r\n[Desktop Action quick-start-1]\r\nName=Alice\r\n"
                         "Exec=/opt/lumora/lumora -clt steam -account alice\r\n\r\n[Desktop Action quick-start-2]\r\n"
                         "Name=Bob\r\nExec=/opt/lumora/lumora -clt steam -account bob\r\n"));
    EXPECT_EQ(
        D::WithActions(updated, QStringLiteral("/opt/lumora/lumora"), actions, QLatin1String(D::AccountActionIds)),
        updated)
        << "the same accounts change nothing";
    // A launcher without actions gets the list at the end of its main group.
    EXPECT_EQ(D::WithActions("[Desktop Entry]\nExec=lumora\n", QStringLiteral("/l"), {actions[0]},
                             QLatin1String(D::AccountActionIds)),
              QByteArray("[Desktop Entry]\nExec=lumora\nActions=quick-start-1;\n\n[Desktop Action quick-start-1]\n"
                         "Name=Alice\nExec=/l -clt steam -account alice\n"));
}

// Works on bytes: first the pure function with a table of cases, then the same through the real
// file.
TEST_F(DesktopEntriesTest, TheSchemesLineIsTheOneLineOfMimeappsThatChanges)
{
    const QString type = QStringLiteral("x-scheme-handler/lmr");
    // A Latin-1 comment, CR LF ends, no line end at the file's end.
    const QByteArray latin = "# R\xe9glages de Andr\xe9\r\n[Default Applications]\r\ntext/html=firefox.desktop\r\n"
                             "x-scheme-handler/lmr = old.desktop\r\nimage/png=eog.desktop";
    // An empty `file` asks for the line to be taken out. In the first row the old line has spaces
    // around its equals sign and must still be recognised, or the type would end up listed twice.
    // In the last row the text has no line end, so one is added before the blank line and the new
    // section.
    const struct {
        const char* name;
        QByteArray before;
        QString file;
        QByteArray after;
    } cases[] = {
        {"changed in its place", latin, QStringLiteral("lumora-url-handler.desktop"),
         "# R\xe9glages de Andr\xe9\r\n[Default Applications]\r\ntext/html=firefox.desktop\r\n"
         "x-scheme-handler/lmr=lumora-url-handler.desktop\r\nimage/png=eog.desktop"},
        {"taken out", latin, QString(),
         "# R\xe9glages de Andr\xe9\r\n[Default Applications]\r\ntext/html=firefox.desktop\r\nimage/png=eog.desktop"},
        {"added first in the section", "[Added Associations]\na=b\n[Default Applications]\nc=d\n",
         QStringLiteral("x.desktop"),
         "[Added Associations]\na=b\n[Default Applications]\nx-scheme-handler/lmr=x.desktop\nc=d\n"},
        {"a section of its own", "[Added Associations]\na=b", QStringLiteral("x.desktop"),
         "[Added Associations]\na=b\n\n[Default Applications]\nx-scheme-handler/lmr=x.desktop\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(D::WithDefaultApplication(c.before, type, c.file), c.after) << c.name;
    }

    // Registering through the file: its other bytes stay; unregistering takes out only our own.
    const QString mimeApps = dir_.path() + QStringLiteral("/config/mimeapps.list");
    ASSERT_TRUE(QDir().mkpath(dir_.path() + QStringLiteral("/config")));
    const auto write = [&mimeApps](const QByteArray& bytes) {
        QFile file(mimeApps);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    };
    // Returns raw bytes, unlike ReadText, because decoding as UTF-8 would change the Latin-1
    // letters.
    const auto read = [&mimeApps] {
        QFile file(mimeApps);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    write(latin);
    ASSERT_TRUE(D::RegisterUrlScheme(QStringLiteral("/opt/lumora/lumora")));
    // The first case can be reused because registering writes the same handler name that it uses.
    EXPECT_EQ(read(), cases[0].after);
    write("[Default Applications]\nx-scheme-handler/lmr=other-program.desktop\n");
    // Unregistering succeeds although the default names another program; that line is not ours to
    // remove.
    ASSERT_TRUE(D::UnregisterUrlScheme());
    EXPECT_EQ(read(), QByteArray("[Default Applications]\nx-scheme-handler/lmr=other-program.desktop\n"));
}

// Follows the icon into three generated entries, then checks when an existing launcher is kept and
// when it is written anew.
TEST_F(DesktopEntriesTest, EveryEntryShowsTheProgramsNameAndIconAndTheMenuHasItsLauncher)
{
    // The icon the executable carries becomes a file of the user's icon folder.
    const QString picture = dir_.path() + QStringLiteral("/logo.png");
    {
        // The content need not be a real image, since the test only compares it after the copy.
        QFile file(picture);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("PNG the logo");
    }
    const QString icon = D::InstallIcon(picture);
    EXPECT_EQ(icon, dir_.path() + QStringLiteral("/data/icons/hicolor/256x256/apps/lumora.png"));
    EXPECT_EQ(ReadText(icon), QStringLiteral("PNG the logo"));
    EXPECT_EQ(D::IconFile(), icon);
    // A source that does not exist gives an empty path.
    EXPECT_EQ(D::InstallIcon(dir_.path() + QStringLiteral("/none.png")), QString());

    const QString launcher = dir_.path() + QStringLiteral("/data/applications/lumora.desktop");
    // The icon is installed before these three calls, because each entry is expected to name its
    // file.
    ASSERT_TRUE(D::SetBootAutoStart(true, QStringLiteral("Lumora"), QStringLiteral("/opt/lumora/lumora"), QString()));
    ASSERT_TRUE(D::RegisterUrlScheme(QStringLiteral("/opt/lumora/lumora")));
    ASSERT_TRUE(D::EnsureLauncher(QStringLiteral("/opt/lumora/lumora")));
    const QStringList entries{D::AutoStartPath(QStringLiteral("Lumora")),
                              dir_.path() + QStringLiteral("/data/applications/lumora-url-handler.desktop"), launcher};
    for (const QString& path : entries) {
        const QString text = ReadText(path);
        EXPECT_TRUE(text.contains(QStringLiteral("\nName=Zentra Dadodev\n"))) << path.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("\nIcon=") + icon + QLatin1Char('\n'))) << path.toStdString();
    }
    const QString menu = ReadText(launcher);
    EXPECT_TRUE(menu.contains(QStringLiteral("\nExec=/opt/lumora/lumora\n")));
    EXPECT_TRUE(menu.contains(QStringLiteral("\nCategories=Game;Utility;\n")));
    // The launcher has to show in the menu, so the key that hides an entry must be absent.
    EXPECT_FALSE(menu.contains(QStringLiteral("NoDisplay")));

    // A launcher whose program is there stays as it is: one with the accounts' actions, one the
    // person edited to start the program through env; one whose program is gone is written anew.
    const auto program = [this](const char* name) {
        const QString path = dir_.path() + QLatin1Char('/') + QLatin1String(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
        file.close();
        // The owner's execute bit makes the script count as a program that can be run.
        EXPECT_TRUE(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        return path;
    };
    const QString installed = program("lumora");
    D::Entry own;
    own.Name = QStringLiteral("Lumora");
    own.Program = installed;
    ASSERT_TRUE(D::WriteLauncher(own, {{QStringLiteral("quick-start-1"),
                                        QStringLiteral("Alice"),
                                        {QStringLiteral("-clt"), QStringLiteral("steam")},
                                        QString()}}));
    // The entry was given the name "Lumora", yet the file carries the program's display name:
    // WriteLauncher does not take the name from its caller.
    EXPECT_TRUE(ReadText(launcher).contains(QStringLiteral("\nName=Zentra Dadodev\n")));
    // The launcher's program exists, so this call must leave the file alone; the action group is
    // the proof, since a freshly written launcher has none.
    ASSERT_TRUE(D::EnsureLauncher(installed));
    EXPECT_TRUE(ReadText(launcher).contains(QStringLiteral("[Desktop Action quick-start-1]")));

    const auto write = [&launcher](const QString& text) {
        QFile file(launcher);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
    };
    // The program comes after env and a variable, so EnsureLauncher has to look past the wrapper
    // to see that it is there.
    const QString edited =
        QStringLiteral("[Desktop Entry]\nType=Application\nName=Lumora\nExec=env QT_SCALE_FACTOR=1.25 ") + installed +
        QStringLiteral("\n");
    write(edited);
    ASSERT_TRUE(D::EnsureLauncher(installed));
    EXPECT_EQ(ReadText(launcher), edited);

    // The "gone" folder is never made, so this path leads nowhere.
    const QString moved = dir_.path() + QStringLiteral("/gone/lumora");
    // The missing program stands alone, behind env with options and behind the dynamic loader.
    // Judging by the first word would keep the env row, because env itself exists.
    const QStringList staleLaunchers{
        QStringLiteral("[Desktop Entry]\nExec=") + moved + QStringLiteral(" -clt c\n"),
        QStringLiteral("[Desktop Entry]\nExec=env -u X A=1 ") + moved + QStringLiteral("\n"),
        // The loader is there; the program it would run is not.
        QStringLiteral("[Desktop Entry]\nExec=/lib64/ld-linux-x86-64.so.2 ") + moved + QStringLiteral(" %u\n")};
    for (const QString& stale : staleLaunchers) {
        SCOPED_TRACE(stale.toStdString());
        // Each round puts a stale text back, since the round before ended with a repaired
        // launcher.
        write(stale);
        ASSERT_TRUE(D::EnsureLauncher(installed));
        // The line ends right after the program, so old arguments such as "-clt c" or "%u" are not
        // carried over.
        EXPECT_TRUE(ReadText(launcher).contains(QStringLiteral("\nExec=") + installed + QLatin1Char('\n')));
        EXPECT_FALSE(ReadText(launcher).contains(QStringLiteral("[Desktop Action")));
    }
}

TEST(DesktopEntryTextTest, TheDefaultHandlerAndItsProgramAreRead)
{
    // Holds several near misses: the right key in the wrong section, a longer key that begins the
    // same way (lmrx), spaces around the equals sign and an empty first item in the list. The
    // first item that is not empty wins.
    const QString mimeApps = QStringLiteral("[Added Associations]\nx-scheme-handler/lmr=wrong.desktop\n"
                                            "[Default Applications]\nx-scheme-handler/lmrx=other.desktop\n"
                                            "x-scheme-handler/lmr = ;first.desktop;second.desktop;\n");
    EXPECT_EQ(D::DefaultApplication(mimeApps, QStringLiteral("x-scheme-handler/lmr")), QStringLiteral("first.desktop"));
    EXPECT_EQ(D::DefaultApplication(mimeApps, QStringLiteral("text/html")), QString());

    // What Build writes is read back as the same program, whatever it contains.
    for (const char* program : {"/opt/lumora/lumora", "/opt/Lumora Games/lu\"m$a`x\\y 100%"}) {
        // The second program path holds a space, a quote, a dollar sign, a backquote, a backslash
        // and a percent sign, so reading has to reverse both layers of escaping and the doubled
        // percent sign.
        D::Entry entry;
        entry.Name = QStringLiteral("x");
        entry.Program = QString::fromUtf8(program);
        entry.Arguments = {QStringLiteral("-clt")};
        entry.FieldCode = QStringLiteral("%u");
        EXPECT_EQ(D::ExecProgram(D::Build(entry)), entry.Program) << program;
    }
    // A field code is not part of the program. An unclosed quote gives no program at all rather
    // than a guess, and an Exec line outside the [Desktop Entry] group is ignored.
    const std::pair<const char*, const char*> cases[] = {
        {"[Desktop Entry]\nExec=steam %U\n", "steam"},
        {"[Desktop Entry]\nExec=\"/opt/a b/c\n", ""},
        {"[Other]\nExec=evil\n[Desktop Entry]\nName=x\n", ""},
        {"", ""},
    };
    for (const auto& [entry, program] : cases) {
        EXPECT_EQ(D::ExecProgram(QString::fromUtf8(entry)), QString::fromUtf8(program)) << entry;
    }
}

TEST_F(DesktopEntriesTest, TheSchemeHandlerIsFoundAndAStaleOneIsRemoved)
{
    // The system-wide folders are redirected too; otherwise handlers installed on the machine
    // could answer the queries below.
    qputenv("XDG_DATA_DIRS", (dir_.path() + QStringLiteral("/system")).toLocal8Bit());
    qputenv("XDG_CONFIG_DIRS", (dir_.path() + QStringLiteral("/etc")).toLocal8Bit());
    const QString program = dir_.path() + QStringLiteral("/lumora");
    {
        QFile file(program);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Nothing is registered yet, so the answer must be empty; this also shows that the redirected
    // folders hold no handler.
    EXPECT_EQ(D::QueryProtocolExecutable(QStringLiteral("lmr")), QString());
    ASSERT_TRUE(D::RegisterUrlScheme(program));
    EXPECT_EQ(D::QueryProtocolExecutable(QStringLiteral("lmr")), program);
    // The scheme counts as ours only when the registered program is the current one; no handler
    // and another program both give false.
    EXPECT_TRUE(D::CanCustomUrlSchemeActivateCurrentApp(program, D::QueryProtocolExecutable(QStringLiteral("lmr"))));
    EXPECT_FALSE(D::CanCustomUrlSchemeActivateCurrentApp(program, QString()));
    EXPECT_FALSE(D::CanCustomUrlSchemeActivateCurrentApp(program, QStringLiteral("/usr/bin/other")));

    // A system-wide default of another scheme, naming a bare program found on PATH.
    ASSERT_TRUE(QDir().mkpath(dir_.path() + QStringLiteral("/system/applications")));
    QFile entry(dir_.path() + QStringLiteral("/system/applications/shell.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    // The bare "sh" has no path, so the query must look it up on PATH before it can return a full
    // one.
    entry.write("[Desktop Entry]\nType=Application\nExec=sh %u\n");
    entry.close();
    ASSERT_TRUE(QDir().mkpath(dir_.path() + QStringLiteral("/etc")));
    QFile list(dir_.path() + QStringLiteral("/etc/mimeapps.list"));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write("[Default Applications]\nx-scheme-handler/demo=shell.desktop\n");
    list.close();
    // The default comes from the system's list and the entry from the system's data folder, so
    // this lookup goes beyond the user's own two folders.
    EXPECT_EQ(D::QueryProtocolExecutable(QStringLiteral("demo")), QStandardPaths::findExecutable(QStringLiteral("sh")));
    // A scheme name with path characters finds nothing.
    EXPECT_EQ(D::QueryProtocolExecutable(QStringLiteral("../demo")), QString());

    EXPECT_FALSE(D::CleanupStaleUrlScheme()) << "the program is still there";
    // With the program gone the registration is stale: the same cleanup that returned false before
    // now returns true and removes the handler's entry.
    ASSERT_TRUE(QFile::remove(program));
    EXPECT_TRUE(D::CleanupStaleUrlScheme());
    EXPECT_EQ(D::QueryProtocolExecutable(QStringLiteral("lmr")), QString());
    EXPECT_FALSE(QFile::exists(dir_.path() + QStringLiteral("/data/applications/lumora-url-handler.desktop")));
    // SetUp does not set these two, so they are cleared here to keep later tests from inheriting
    // them.
    qunsetenv("XDG_DATA_DIRS");
    qunsetenv("XDG_CONFIG_DIRS");
}

} // namespace
} // namespace Veyra::Zentrix::Client
