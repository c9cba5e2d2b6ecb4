// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/core/utils/Browser.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

using namespace Veyra::Common;
using Result = Browser::OpenResult;

namespace {

// Records what reaches the shell; confirms nothing unless told to.
struct BrowserFixture : ::testing::Test {
    // Links handed to the fake shell, in order; the tests compare the whole list, so an unexpected
    // opening fails them too.
    std::vector<QString> shell;
    std::vector<QString> asked;
    // Read by the confirmation callback at each call, so a test can change the answer midway.
    bool confirm = false;

    void SetUp() override
    {
        Browser::SetShellOpenForTesting([this](const QString& link) {
            shell.push_back(link);
            return true;
        });
        Browser::SetConfirmation([this](const QString& link) {
            asked.push_back(link);
            return confirm;
        });
    }
    void TearDown() override
    {
        // The callbacks capture this fixture and would dangle after it is destroyed, so both are
        // removed. Support is switched off as well because it outlives the test.
        Browser::SetShellOpenForTesting({});
        Browser::SetConfirmation({});
        Essentials::SetSupported(false);
    }
};

} // namespace

TEST_F(BrowserFixture, WebAndMailLinksOpenWithoutAsking)
{
    Essentials::SetSupported(true);
    // The table covers an upper-case scheme, a single slash, a scheme without its colon and
    // schemes that are refused outright.
    const std::pair<const char*, Result> cases[] = {
        {"https://store.steampowered.com/", Result::Browser},
        {"HTTP://EXAMPLE.COM", Result::Browser},
        {"http:/example.com", Result::NotALink},
        {"mailto:", Result::Shell},
        {"mailto", Result::NotALink},
        {"javascript:alert(1)", Result::NotALink},
        {"steam://run/570", Result::NotALink},
        {"", Result::NotALink},
    };
    for (const auto& [link, expected] : cases) {
        EXPECT_EQ(Browser::OpenAnalysis(QString::fromLatin1(link)), expected) << link;
    }
    // Only the mail link reached the shell: links answered with Browser take another route, and
    // the refused ones caused no question.
    EXPECT_EQ(shell, std::vector<QString>{QStringLiteral("mailto:")});
    EXPECT_TRUE(asked.empty());
    // A null QString, as distinct from the empty one in the table.
    EXPECT_EQ(Browser::OpenAnalysis(QString()), Result::NotALink);

    // Without the essentials registration a web link goes to the shell.
    Essentials::SetSupported(false);
    EXPECT_EQ(Browser::OpenAnalysis(QStringLiteral("https://a.example/")), Result::Shell);
}

TEST_F(BrowserFixture, OtherLinksNeedConfirmationAndProgramsNeverOpen)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString document = dir.filePath(QStringLiteral("notes.txt"));
    const QString program = dir.filePath(QStringLiteral("run.sh"));
    for (const QString& path : {document, program}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    // The owner's execute bit is set on run.sh only; notes.txt keeps its default permissions.
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString documentLink = QUrl::fromLocalFile(document).toString();
    const QString programLink = QUrl::fromLocalFile(program).toString();

    EXPECT_EQ(Browser::OpenAnalysis(documentLink), Result::NotALink); // refused by the user
    EXPECT_FALSE(Browser::Open(QStringLiteral("ms-windows-store://pdp")));
    // Refusal by the user and a link that is no link both give NotALink, so the count of questions
    // shows that both links got as far as being asked about.
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_TRUE(shell.empty());

    confirm = true;
    EXPECT_EQ(Browser::OpenAnalysis(documentLink), Result::Shell);
    EXPECT_EQ(Browser::OpenAnalysis(programLink), Result::NotALink); // never executed
    // One entry means that the program link stayed out of the shell even with consent given.
    EXPECT_EQ(shell, std::vector<QString>{documentLink});

    // The confirm flag is still true here, so the refusal can come only from the missing callback.
    Browser::SetConfirmation({}); // no one to ask: refused
    EXPECT_EQ(Browser::OpenAnalysis(documentLink), Result::NotALink);
}
