// SPDX-License-Identifier: GPL-3.0-or-later
// The DNS list editor and the proxy settings page over a real settings file.
#include "plugins/accelerator/web-acceleration/viewmodels/DnsListEditorViewModel.h"
#include "plugins/accelerator/web-acceleration/viewmodels/ProxySettingsPageViewModel.h"

#include "ControllerFixture.h"

#include <QDirIterator>

namespace {

using namespace Veyra::Zentrix::Plugins::Accelerator;
using ControllerTest::World;

class DnsAndSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        world_ = std::make_unique<World>(dir_.path());
        ProxySettings::ResolverServersMigrated().SetValue(true);
    }
    static QString Stored() { return ProxySettings::ProxyMasterDns().Value().value_or(QString()); }
    static QStringList Defaults()
    {
        return DnsListEditorViewModel::Split(ProxySettings::ProxyMasterDns().Default().value_or(QString()));
    }
    QByteArray SettingsFile() const
    {
        QDirIterator files(dir_.path(), {QStringLiteral("ProxySettings.json")}, QDir::Files,
                           QDirIterator::Subdirectories);
        return files.hasNext() ? ControllerTest::ReadFile(files.next()) : QByteArray();
    }

    QTemporaryDir dir_;
    std::unique_ptr<World> world_;
};

TEST_F(DnsAndSettingsTest, EditorAcceptsAddressesDohUrlsAndSystemDefaultOnly)
{
    const struct {
        const char* Input;
        bool Accepted;
    } cases[] = {{" 9.9.9.9 ", true},
                 {"2001:4860:4860::8888", true},
                 {"HTTPS://dns.example/dns-query", true},
                 {"sYsTeM dEfAuLt", true},
                 {"http://dns.example/dns-query", false},
                 {"dns.example", false},
                 {"https://", false},
                 {"", false},
                 {"1.1.1.1\n8.8.8.8", false}};
    for (const auto& c : cases) {
        DnsListEditorViewModel editor;
        editor.openManager();
        const int before = static_cast<int>(editor.Servers().size());
        editor.SetInput(QString::fromLatin1(c.Input));
        editor.add();
        EXPECT_EQ(editor.Servers().size() == before + 1, c.Accepted) << c.Input;
        EXPECT_EQ(editor.Error().isEmpty(), c.Accepted) << c.Input;
        if (c.Accepted) {
            EXPECT_TRUE(editor.Input().isEmpty());
            EXPECT_EQ(editor.SelectedIndex(), before);
            EXPECT_EQ(Stored().split(QLatin1Char('\n')).size(), before + 1);
        } else {
            EXPECT_EQ(editor.Input(), QString::fromLatin1(c.Input));
        }
    }
    DnsListEditorViewModel editor;
    EXPECT_EQ(editor.Servers().mid(Defaults().size()),
              (QStringList{QStringLiteral("9.9.9.9"), QStringLiteral("2001:4860:4860::8888"),
                           QStringLiteral("HTTPS://dns.example/dns-query"), QStringLiteral("System Default")}));
    EXPECT_EQ(DnsListEditorViewModel().Error(), QString());
}

TEST_F(DnsAndSettingsTest, EditorErrorsTextsAndMoves)
{
    DnsListEditorViewModel editor;
    editor.SetInput(QStringLiteral("1.1.1.1\r\n8.8.8.8"));
    editor.add();
    EXPECT_EQ(editor.Error(), QStringLiteral("Only one server address can be added at a time."));
    editor.SetInput(QStringLiteral("nonsense"));
    editor.add();
    EXPECT_EQ(editor.Error(),
              QStringLiteral("Enter a valid IPv4, IPv6, or HTTPS DoH address, or select System Default."));
    editor.SetSelectedIndex(-1);
    EXPECT_FALSE(editor.CanRemove() || editor.CanMoveUp() || editor.CanMoveDown());
    editor.remove();
    EXPECT_EQ(editor.Error(), QStringLiteral("Select a server first."));

    editor.SetSelectedIndex(0);
    EXPECT_FALSE(editor.CanMoveUp());
    EXPECT_TRUE(editor.CanMoveDown());
    const QString first = editor.Servers()[0];
    editor.moveDown();
    EXPECT_TRUE(editor.Error().isEmpty());
    EXPECT_EQ(editor.SelectedIndex(), 1);
    EXPECT_EQ(editor.Servers()[1], first);
    EXPECT_EQ(Stored().split(QLatin1Char('\n'))[1], first);
    editor.SetSelectedIndex(static_cast<int>(editor.Servers().size()) - 1);
    EXPECT_FALSE(editor.CanMoveDown());
    editor.moveDown(); // beyond the end: nothing
    EXPECT_EQ(editor.SelectedIndex(), static_cast<int>(editor.Servers().size()) - 1);
}

TEST_F(DnsAndSettingsTest, BlankOrEmptiedListIsTheDefaultAndTwoEditorsShareTheSetting)
{
    ProxySettings::ProxyMasterDns().SetValue(QStringLiteral("  \n "));
    DnsListEditorViewModel card;
    DnsListEditorViewModel manager;
    EXPECT_EQ(card.Servers(), Defaults());

    // A change in one editor shows at once in the other.
    manager.addSystemDefault();
    EXPECT_EQ(card.Servers().back(), QStringLiteral("System Default"));
    EXPECT_EQ(card.Servers().size(), Defaults().size() + 1);

    ProxySettings::ProxyMasterDns().SetValue(QStringLiteral("9.9.9.9"));
    ASSERT_EQ(manager.Servers(), QStringList{QStringLiteral("9.9.9.9")});
    manager.SetSelectedIndex(0);
    manager.remove();
    EXPECT_EQ(manager.Servers(), Defaults());
    EXPECT_EQ(card.Servers(), Defaults());
    // The default is stored as absent: the file does not carry the list.
    EXPECT_FALSE(SettingsFile().contains("9.9.9.9"));
}

TEST_F(DnsAndSettingsTest, ListeningAddressOffersLoopbackFirstAndAsksBeforeExposingTheProxy)
{
    ProxySettingsWindowViewModel page(nullptr);
    EXPECT_EQ(page.SystemProxyIps().front(), QStringLiteral("127.0.0.1"));
    page.requestSystemProxyIp(QStringLiteral("127.0.0.1"));
    EXPECT_EQ(page.SystemProxyIp(), QStringLiteral("127.0.0.1"));
    EXPECT_FALSE(page.ConfirmationNeeded());

    for (const char* exposed : {"0.0.0.0", "192.168.1.20", "::"}) {
        page.requestSystemProxyIp(QString::fromLatin1(exposed));
        EXPECT_TRUE(page.ConfirmationNeeded()) << exposed;
        EXPECT_EQ(page.SystemProxyIp(), QStringLiteral("127.0.0.1")) << exposed;
        page.cancelExposedAddress();
        EXPECT_EQ(page.SystemProxyIp(), QStringLiteral("127.0.0.1")) << exposed;
    }
    page.requestSystemProxyIp(QStringLiteral("0.0.0.0"));
    page.confirmExposedAddress();
    EXPECT_EQ(page.SystemProxyIp(), QStringLiteral("0.0.0.0"));
    EXPECT_TRUE(page.Exposed());
    EXPECT_FALSE(page.ConfirmationNeeded());
    page.requestSystemProxyIp(QStringLiteral("::1"));
    EXPECT_EQ(page.SystemProxyIp(), QStringLiteral("::1"));
}

TEST_F(DnsAndSettingsTest, ResetRestoresTheLocalProxySettingsSavesAndConfirms)
{
    std::vector<QString> toasts;
    ProxySettingsWindowViewModel page([&](Veyra::Common::ToastIcon icon, const QString& text) {
        EXPECT_EQ(icon, Veyra::Common::ToastIcon::Success);
        toasts.push_back(text);
    });
    page.requestSystemProxyIp(QStringLiteral("10.1.2.3"));
    page.confirmExposedAddress();
    page.SetSystemProxyPort(70000);
    EXPECT_EQ(page.SystemProxyPort(), 65535);
    page.SetTwoLevelAgentPort(20);
    EXPECT_EQ(page.TwoLevelAgentPort(), 80);
    page.SetProgramStartupRunProxy(true);
    page.SetEnableHttpProxyToHttps(true);
    page.SetOnlyEnableProxyScript(true);
    page.SetProxyBeforeDnsCheck(true);
    page.SetTwoLevelAgentEnable(true);
    page.SetTwoLevelAgentIp(QStringLiteral("10.0.0.9"));
    ProxySettings::ProxyMasterDns().SetValue(QStringLiteral("9.9.9.9"));
    DnsListEditorViewModel card;

    page.resetSettings();
    EXPECT_EQ(page.SystemProxyIp(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(page.SystemProxyPort(), 26561);
    EXPECT_FALSE(page.ProgramStartupRunProxy() || page.EnableHttpProxyToHttps() || page.OnlyEnableProxyScript());
    EXPECT_TRUE(page.ProxyBeforeDnsCheck());
    EXPECT_TRUE(page.TwoLevelAgentEnable());
    EXPECT_EQ(page.TwoLevelAgentIp(), QStringLiteral("10.0.0.9"));
    EXPECT_EQ(card.Servers(), Defaults());
    EXPECT_EQ(toasts, std::vector<QString>{QStringLiteral("Reset successfully")});
    const QByteArray file = SettingsFile();
    EXPECT_TRUE(file.contains("127.0.0.1")) << file.toStdString();
    EXPECT_FALSE(file.contains("10.1.2.3"));
}

} // namespace
