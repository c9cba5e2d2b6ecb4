// SPDX-License-Identifier: GPL-3.0-or-later
// The about page: name, version, the link list (web site pages, source code, bug reports,
// translation, and the check-for-updates and copy-user-id actions), the open-source libraries
// the program is built on, and the diagnostic text that five quick clicks on the logo show.
//
// Thread: the UI thread. The clock, the message box and the actions come in through Options.
#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>

// The meta-object compiler cannot read the record headers' declaration macros.
#ifndef Q_MOC_RUN
#include "ui-kit/view-models/ViewModels.h"
#include "web-service/models/BasicRecords.h"
#endif

#include <chrono>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace Veyra::Zentrix::Client::Pages {

struct HyperlinkItem {
    QString Text;
    // The address the item opens; empty for an action item.
    QString Url;
    std::function<void()> Action;

    // A link item from its record: what a click does is not part of the record, so the item
    // opens its Url (an action item's record comes back as a link without an address).
    static HyperlinkItem FromModel(const WebService::HyperlinkModel& model);
    WebService::HyperlinkModel ToModel() const;
};

class AboutPageViewModel : public QObject, public MenuItemViewModel
{
    Q_OBJECT
    Q_PROPERTY(QString name READ Name CONSTANT)
    Q_PROPERTY(QString appName READ AppName CONSTANT)
    Q_PROPERTY(QString versionDisplay READ VersionDisplay CONSTANT)
    Q_PROPERTY(QString uiToolkitVersion READ UiToolkitVersion CONSTANT)
    Q_PROPERTY(QVariantList hyperlinks READ HyperlinksForView CONSTANT)
    Q_PROPERTY(QVariantList openSourceLibraries READ OpenSourceLibrariesForView CONSTANT)

public:
    struct Options {
        QString WebsiteBase;
        QString GitHubRepository = QStringLiteral("https://github.com/lumora-app/lumora");
        QString GiteeRepository = QStringLiteral("https://gitee.com/lumora-app/lumora");
        QString CrowdinProject = QStringLiteral("https://crowdin.com/project/lumora");
        QString StoreProductId;
        std::function<void(const QString& url)> OpenUrl;
        // The update check that reports the up-to-date case.
        std::function<void()> CheckUpdate;
        std::function<void()> CopyUserId;
        std::function<std::chrono::steady_clock::time_point()> Now;
        std::function<void(const QString& text, const QString& caption)> ShowMessage;
    };

    static constexpr int EasterEggClicks = 5;
    static constexpr std::chrono::milliseconds EasterEggInterval{1500};

    explicit AboutPageViewModel(Options options, QObject* parent = nullptr);

    QString Name() const override;
    // One per process through the view-model manager; its navigation state outlives it.
    bool IsSingleInstance() const override { return true; }
    QString AppName() const;
    QString VersionDisplay() const;
    QString UiToolkitVersion() const;
    // The links (sixteen with a site address, seven without), newly built on each call.
    std::vector<HyperlinkItem> GetHyperlinks() const;
    QVariantList HyperlinksForView() const;
    // The libraries of the program, with their project pages: the hyperlink records of the
    // embedded list (none when it is missing or damaged).
    static std::vector<HyperlinkItem> OpenSourceLibraries();
    // The items of a compact list of hyperlink records (none for no bytes); the compact form's
    // failures for bad bytes.
    static std::vector<HyperlinkItem> ReadOpenSourceLibraries(std::span<const std::byte> bytes);
    QVariantList OpenSourceLibrariesForView() const;

    Q_INVOKABLE void activateHyperlink(int index);
    Q_INVOKABLE void openUrl(const QString& url);
    // Counts a click on the logo; the fifth within 1.5 s of each other shows the diagnostic text.
    Q_INVOKABLE void onEasterEggClick();
    // One "[key] value" line per item, each ended by CR LF.
    static QString GetInfoString();

private:
    Options options_;
    int counter_ = 0;
    std::optional<std::chrono::steady_clock::time_point> lastClick_;
};

} // namespace Veyra::Zentrix::Client::Pages
