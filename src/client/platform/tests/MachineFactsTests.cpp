// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/platform/MachineFacts.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace Veyra::Zentrix::Client {
namespace {

// Checks how facts about a Linux machine are mapped to Windows-style values: a version record,
// special folders and text viewer programs. The version test feeds os-release texts and kernel
// releases to the parser and needs nothing from the machine but a final call that reads the real
// system. The other tests share a fixture that points HOME and the XDG variables at a temporary
// folder and restores them afterwards, so the results do not depend on the user's own folders. The
// viewer test also passes its own search path.
TEST(MachineFactsTest, TheSystemVersionComesFromOsReleaseAndTheKernelRelease)
{
    struct Case {
        const char* osRelease;
        const char* kernel;
        // Product name, number and version text. The number is the third part of the kernel
        // release: 6.6.7-arch1-1 gives 7, while 5.15 and x.y.z give 0. The version text is
        // VERSION_ID if there is one, so the first case expects 12 and not "12 (bookworm)";
        // VERSION and BUILD_ID serve when it is missing.
        WinNTCurrentVersion expected;
    };
    const Case cases[] = {
        {"PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n"
         "VERSION=\"12 (bookworm)\"\nID=debian\n",
         "6.1.0-18-amd64",
         {QStringLiteral("Debian GNU/Linux 12 (bookworm)"), 0, QStringLiteral("12")}},
        // A rolling release has no version but a build id; no pretty name falls back to NAME.
        {"NAME=Arch\nBUILD_ID=rolling\n", "6.6.7-arch1-1", {QStringLiteral("Arch"), 7, QStringLiteral("rolling")}},
        {"# comment\r\nVERSION='22.04 LTS'\r\nPRETTY_NAME=\"Say \\\"hi\\\" \\\\ there\"\r\n",
         "5.15",
         {QStringLiteral("Say \"hi\" \\ there"), 0, QStringLiteral("22.04 LTS")}},
        // Nothing readable: the defaults of os-release.
        {"", "", {QStringLiteral("Linux"), 0, QString()}},
        {"garbage without equals\nPRETTY_NAME=\"unterminated", "x.y.z", {QStringLiteral("unterminated"), 0, QString()}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MachineFacts::ParseWinNTCurrentVersion(c.osRelease, c.kernel), c.expected) << c.osRelease;
    }
    // The name depends on the machine that runs the test, so it only has to be there.
    EXPECT_FALSE(MachineFacts::GetWinNTCurrentVersion().ProductName.isEmpty());
}

class MachineFactsFoldersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home_.isValid());
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
            // All four values are saved before the first one is changed.
            saved_[name] = qgetenv(name);
        }
        qputenv("HOME", home_.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", Path("config").toUtf8());
        qputenv("XDG_DATA_HOME", Path("data").toUtf8());
        qputenv("XDG_CACHE_HOME", Path("cache").toUtf8());
        ASSERT_TRUE(QDir().mkpath(Path("config")));
        // The file is flushed and closed when this object goes out of scope at the end of SetUp,
        // before a test reads it.
        QFile dirs(Path("config/user-dirs.dirs"));
        ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
        // The names differ from the usual Documents and Desktop, so a lookup that ignored this
        // file would fail. $HOME has to be expanded to the temporary folder.
        dirs.write("XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
    }
    void TearDown() override
    {
        for (const auto& [name, value] : saved_) {
            // qgetenv gives a null array for a variable that was not set and an empty one for a
            // variable set to nothing. The first must be unset again, not set to an empty value.
            if (value.isNull()) {
                qunsetenv(name.c_str());
            } else {
                qputenv(name.c_str(), value);
            }
        }
    }
    QString Path(const char* relative) const { return home_.filePath(QLatin1String(relative)); }

    QTemporaryDir home_;
    std::map<std::string, QByteArray> saved_;
};

// Only the config folder exists on disk, so the lookup must return paths without requiring the
// folders to be there. Folders with no counterpart, and a number that is no known folder, give an
// empty string.
TEST_F(MachineFactsFoldersTest, WellKnownFoldersAreTheXdgFoldersAndTheOthersAreEmpty)
{
    const std::pair<SpecialFolder, QString> cases[] = {
        {SpecialFolder::MyDocuments, Path("Papers")},
        {SpecialFolder::Desktop, Path("Schreibtisch")},
        {SpecialFolder::DesktopDirectory, Path("Schreibtisch")},
        {SpecialFolder::UserProfile, home_.path()},
        {SpecialFolder::ApplicationData, Path("config")},
        {SpecialFolder::LocalApplicationData, Path("data")},
        {SpecialFolder::InternetCache, Path("cache")},
        {SpecialFolder::Startup, Path("config/autostart")},
        {SpecialFolder::Programs, Path("data/applications")},
        {SpecialFolder::Fonts, Path("data/fonts")},
        {SpecialFolder::ProgramFiles, QString()},
        {SpecialFolder::ProgramFilesX86, QString()},
        {SpecialFolder::System, QString()},
        {static_cast<SpecialFolder>(1234), QString()},
    };
    for (const auto& [folder, expected] : cases) {
        EXPECT_EQ(MachineFacts::GetFolderPath(folder), expected) << static_cast<int>(folder);
    }
}

TEST_F(MachineFactsFoldersTest, TextViewersAreFoundOnTheSearchPath)
{
    // Creates an executable file in the temporary folder and returns its path. It uses EXPECT_TRUE
    // because ASSERT_TRUE cannot be used in a function that returns a value.
    const auto program = [&](const char* name) {
        QFile file(Path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return file.fileName();
    };
    // The search is limited to this folder, so programs installed on the machine cannot change the
    // result.
    const QStringList here{home_.path()};
    EXPECT_EQ(MachineFacts::GetFileName(TextReaderProvider::VSCode, here), std::nullopt);
    EXPECT_EQ(MachineFacts::GetFileName(TextReaderProvider::Notepad, here), std::nullopt);

    // The opener is created before any editor to show the fallback; once mousepad exists, the same
    // request must prefer it.
    const QString opener = program("xdg-open");
    EXPECT_EQ(MachineFacts::GetFileName(TextReaderProvider::Notepad, here), opener)
        << "without a text editor the user's application for the file type";
    const QString editor = program("mousepad");
    const QString code = program("code");
    EXPECT_EQ(MachineFacts::GetFileName(TextReaderProvider::Notepad, here), editor);
    EXPECT_EQ(MachineFacts::GetFileName(TextReaderProvider::VSCode, here), code);
    EXPECT_EQ(MachineFacts::GetFileName(static_cast<TextReaderProvider>(2), here), std::nullopt);

    // A file of the name that cannot be run is no program.
    QFile::remove(code);
    // The old file was removed first because opening an existing file keeps its permissions, and
    // with them the right to execute. xdg-open and mousepad are still there, so the empty result
    // also shows that VSCode has no fallback.
    QFile plain(code);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    EXPECT_EQ(MachineFacts::GetFileName(TextReaderProvider::VSCode, here), std::nullopt);
}

} // namespace
} // namespace Veyra::Zentrix::Client
