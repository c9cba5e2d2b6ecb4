// SPDX-License-Identifier: GPL-3.0-or-later
// Renders an authenticator page on the current display over a vault in a temporary folder with
// three authenticators and saves a picture of it (scripts run it under Xvfb):
//   authenticator_page_screenshot <out.png> [light|dark|high-contrast] [list|import|export|locked]
#include "plugins/authenticator/viewmodels/AuthenticatorHomePageViewModel.h"
#include "plugins/authenticator/viewmodels/AuthenticatorItemModel.h"

#include "plugins/authenticator/core/AccountPlatformAuthenticatorRepository.h"
#include "plugins/authenticator/core/AuthenticatorHelper.h"

#include "common/core/sqlite/SQLiteConnection.h"
#include "plugin-api/PluginTexts.h"
#include "ui-kit/controls/ThemeVariant.h"
#include "ui-kit/texts/Strings.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

using namespace Veyra::Zentrix::Plugins::Authenticator;

struct SilentPrompts final : IVaultPrompts {
    QCoro::Task<std::optional<QString>> RequestPasswordAsync(QString, QString, bool) override
    {
        co_return QStringLiteral("screenshot password");
    }
    QCoro::Task<std::optional<QString>> RequestTextAsync(QString, QString, QString) override { co_return std::nullopt; }
    QCoro::Task<bool> ConfirmAsync(QString, QString) override { co_return false; }
    void ShowSuccess(QString) override {}
    void ShowWarning(QString) override {}
    void ShowError(QString text) override { std::fprintf(stderr, "error: %s\n", qPrintable(text)); }
};

// The embedded-key form as plain framing: enough for a picture.
struct PlainLegacy final : ILegacyFieldProtection {
    QByteArray ProtectEmbedded(const QByteArray& plain) override { return QByteArray("\x01\x00\x00\x00", 4) + plain; }
    std::pair<std::optional<QByteArray>, int> Read(const QByteArray& blob, const QString&) override
    {
        return {blob.mid(4), 200};
    }
};

struct NoUser final : ICurrentUserProtection {
    std::vector<std::uint8_t> Protect(std::span<const std::uint8_t> data) override
    {
        return {data.begin(), data.end()};
    }
    std::vector<std::uint8_t> Unprotect(std::span<const std::uint8_t> data) override
    {
        return {data.begin(), data.end()};
    }
};

Veyra::Zentrix::Models::AuthenticatorDTO Entry(std::string name,
                                               std::shared_ptr<Veyra::Zentrix::Models::AuthenticatorValueDTO> value,
                                               std::uint8_t key, int index)
{
    value->SetSecretKey(std::vector<std::uint8_t>(20, key));
    if (value->Period == 0)
        value->Period = 30;
    if (value->CodeDigits == 0)
        value->CodeDigits = 6;
    Veyra::Zentrix::Models::AuthenticatorDTO entry;
    entry.Name = std::move(name);
    entry.Index = index;
    entry.Created = Veyra::Common::DateTimeOffset::FromUnixTimeMilliseconds(1'700'000'000'000);
    entry.Value = std::move(value);
    return entry;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    // The view models' texts come from the same tables as the pages' texts, as in the program.
    Veyra::Zentrix::Plugins::PluginTexts::SetLookup(
        [](QStringView key) { return Veyra::Zentrix::Client::Resources::Strings::GetString(key); });
    if (argc < 2) {
        std::fprintf(stderr, "usage: authenticator_page_screenshot <out.png> [theme] [list|import|export|locked]\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    const QString theme = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("light");
    const QString view = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("list");
    QTemporaryDir dir;
    VaultRepositoryOptions options;
    options.Pbkdf2IterationsForTesting = 1000;
    auto repository = std::make_shared<AccountPlatformAuthenticatorRepository>(
        Veyra::Common::SQLiteConnection::Open(dir.filePath(QStringLiteral("vault.db"))), std::make_shared<NoUser>(),
        std::make_shared<PlainLegacy>(), options);
    auto steam = std::make_shared<VovOzoz::SteamAuthenticator>();
    steam->SteamData = R"({"account_name":"gaben","steamid":76561197960287930})";
    std::vector<Veyra::Zentrix::Models::AuthenticatorDTO> entries{
        Entry("(Steam)gaben", steam, 1, 1),
        Entry("GitHub (alice)", std::make_shared<VovOzoz::TOTPAuthenticator>(), 2, 2),
        Entry("Bank", std::make_shared<VovOzoz::HOTPAuthenticator>(), 3, 3)};
    const QString password = view == QStringLiteral("locked") ? QStringLiteral("screenshot password") : QString();
    repository->InsertOrUpdate(entries, false, password, false);
    auto prompts = std::make_shared<SilentPrompts>();
    AuthenticatorPageContext context;
    context.Repository = repository;
    context.Prompts = prompts;
    context.Helper = std::make_shared<AuthenticatorHelper>(repository, prompts, nullptr, nullptr, nullptr);
    context.Clock = [] { return std::int64_t{1'700'000'012'000}; };
    AuthenticatorHomePageViewModel page(std::move(context));

    QQuickView window;
    window.resize(1000, 640);
    window.setColor(theme == QStringLiteral("dark")            ? QColor(0x20, 0x20, 0x20)
                    : theme == QStringLiteral("high-contrast") ? QColor(Qt::black)
                                                               : QColor(0xF3, 0xF3, 0xF3));
    window.engine()->addImportPath(QStringLiteral("qrc:/"));
    window.setResizeMode(QQuickView::SizeRootObjectToView);
    window.setInitialProperties({{QStringLiteral("viewModel"), QVariant::fromValue(static_cast<QObject*>(&page))}});
    window.setSource(QUrl(QStringLiteral("qrc:/Lumora/Authenticator/AuthenticatorHomePage.qml")));
    if (window.status() != QQuickView::Ready) {
        for (const auto& e : window.errors())
            std::fprintf(stderr, "%s\n", qPrintable(e.toString()));
        return 1;
    }
    Veyra::Zentrix::Client::SetThemeVariant(*window.engine(), Veyra::Zentrix::Client::ThemeVariantNamed(theme));
    window.show();
    QTimer::singleShot(600, &app, [&] {
        if (!page.Auths().empty()) {
            page.Auths()[0]->SetIsSelected(true);
            page.Auths()[1]->SetIsSelected(true);
        }
        if (view == QStringLiteral("import"))
            page.showAddWindow();
        else if (view == QStringLiteral("export"))
            page.openExportWindow();
    });
    QTimer::singleShot(1500, &app, [&] {
        const QImage image = window.grabWindow();
        const bool saved = image.save(out);
        std::fprintf(stderr, "%s %s\n", saved ? "saved" : "could not save", qPrintable(out));
        app.exit(saved ? 0 : 1);
    });
    return app.exec();
}
