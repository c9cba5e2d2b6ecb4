// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/pages/AboutPageViewModel.h"

#include "common/base/serialization/CompactSerializer.h"
#include "common/core/common/IOPath.h"
#include "common/core/utils/Browser.h"
#include "common/core/utils/DeviceInfo.h"
#include "ui-kit/texts/Strings.h"

#include <QFile>
#include <QSysInfo>
#include <QUrl>
#include <QVariantMap>
#include <QtGlobal>

#include <fstream>
#include <unistd.h>

namespace Veyra::Zentrix::Client::Pages {

using Resources::Strings;

namespace {

const QString ProductName = QStringLiteral("Zentra Dadodev");

QVariantList ForView(const std::vector<HyperlinkItem>& items)
{
    QVariantList list;
    for (const HyperlinkItem& item : items) {
        QVariantMap entry;
        entry.insert(QStringLiteral("text"), item.Text);
        entry.insert(QStringLiteral("url"), item.Url);
        list.append(entry);
    }
    return list;
}

// The resident set of this process, from /proc/self/statm (pages).
double ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    long long size = 0;
    long long resident = 0;
    statm >> size >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE));
}

} // namespace

AboutPageViewModel::AboutPageViewModel(Options options, QObject* parent) : QObject(parent), options_(std::move(options))
{
    if (!options_.Now) {
        options_.Now = [] { return std::chrono::steady_clock::now(); };
    }
    if (!options_.OpenUrl) {
        options_.OpenUrl = [](const QString& url) { Common::Browser::Open(url); };
    }
}

QString AboutPageViewModel::Name() const
{
    return Strings::About();
}

QString AboutPageViewModel::AppName() const
{
    return Strings::Format(u"About_FormerName__", ProductName, QStringLiteral("Lumora"));
}

QString AboutPageViewModel::VersionDisplay() const
{
    // The architecture as the product names it: x64 for a 64-bit x86 build, arm64, x86.
    QString architecture = QSysInfo::buildCpuArchitecture().toLower();
    if (architecture == u"x86_64") {
        architecture = QStringLiteral("x64");
    } else if (architecture == u"i386") {
        architecture = QStringLiteral("x86");
    }
    return Strings::Format(u"About_Version_",
                           Strings::Format(u"About_PlatformVersion__", QStringLiteral(LUMORA_VERSION), architecture));
}

QString AboutPageViewModel::UiToolkitVersion() const
{
    return QStringLiteral("Qt ") + QString::fromLatin1(qVersion());
}

std::vector<HyperlinkItem> AboutPageViewModel::GetHyperlinks() const
{
    const QString site = options_.WebsiteBase;
    const auto page = [&site](const char* path) -> QString { return site + QLatin1String(path); };
    // The site's pages only with a configured address (a relative one would open nothing); the
    // store's review page is Windows's and has no place here.
    const bool hasSite = QUrl(site).isValid() && !QUrl(site).isRelative();
    std::vector<HyperlinkItem> links;
    links.push_back({Strings::CheckUpdate(), {}, options_.CheckUpdate});
    if (hasSite) {
        links.push_back({Strings::OpenOfficialWebsite(), site, {}});
        links.push_back({Strings::SponsorUs(), page("/sponsor"), {}});
        links.push_back({Strings::Changelog(), page("/changelog"), {}});
        links.push_back({Strings::ContactUs(), page("/contact"), {}});
        links.push_back({Strings::JoinUs(), page("/joinus"), {}});
        links.push_back({Strings::FAQ(), page("/faq"), {}});
        links.push_back({Strings::User_Agreement(), page("/agreement"), {}});
        links.push_back({Strings::User_Privacy(), page("/privacy"), {}});
    }
    links.push_back({Strings::CopyUserId(), {}, options_.CopyUserId});
    if (hasSite) {
        links.push_back({Strings::DelAccount(), page("/account/center/safe"), {}});
    }
    // "Report a bug (GitHub)", "反馈问题（GitHub）": the site named in the language's brackets.
    const auto on = [](const QString& text, const char* site) {
        return Strings::Format(u"About_LinkOn__", text, QString::fromLatin1(site));
    };
    links.push_back({on(Strings::BugReport(), "GitHub"), options_.GitHubRepository + QStringLiteral("/issues"), {}});
    links.push_back({on(Strings::BugReport(), "Gitee"), options_.GiteeRepository + QStringLiteral("/issues"), {}});
    const QString sourceCode = Strings::GetString(u"About_SourceCode").value_or(QStringLiteral("Source code"));
    links.push_back({on(Strings::GetString(u"About_Translate").value_or(QStringLiteral("Help translate")), "Crowdin"),
                     options_.CrowdinProject,
                     {}});
    links.push_back({on(sourceCode, "GitHub"), options_.GitHubRepository, {}});
    links.push_back({on(sourceCode, "Gitee"), options_.GiteeRepository, {}});
    return links;
}

QVariantList AboutPageViewModel::HyperlinksForView() const
{
    return ForView(GetHyperlinks());
}

HyperlinkItem HyperlinkItem::FromModel(const WebService::HyperlinkModel& model)
{
    HyperlinkItem item;
    item.Text = QString::fromStdString(model.Text.value_or(std::string()));
    item.Url = QString::fromStdString(model.Url.value_or(std::string()));
    return item;
}

WebService::HyperlinkModel HyperlinkItem::ToModel() const
{
    WebService::HyperlinkModel model;
    model.Text = Text.toStdString();
    if (!Url.isEmpty()) {
        model.Url = Url.toStdString();
    }
    return model;
}

std::vector<HyperlinkItem> AboutPageViewModel::ReadOpenSourceLibraries(std::span<const std::byte> bytes)
{
    std::vector<HyperlinkItem> items;
    if (bytes.empty()) {
        return items;
    }
    const auto models =
        Common::CompactSerializer::Deserialize<std::vector<std::optional<WebService::HyperlinkModel>>>(bytes);
    for (const std::optional<WebService::HyperlinkModel>& model : models) {
        if (model) {
            items.push_back(HyperlinkItem::FromModel(*model));
        }
    }
    return items;
}

std::vector<HyperlinkItem> AboutPageViewModel::OpenSourceLibraries()
{
    // The libraries the program links (scripts/install-deps.sh), each with its project page, as
    // hyperlink records in the compact form.
    QFile resource(QStringLiteral(":/Lumora/Pages/open_source_library"));
    if (!resource.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray bytes = resource.readAll();
    try {
        return ReadOpenSourceLibraries(
            std::as_bytes(std::span(bytes.constData(), static_cast<std::size_t>(bytes.size()))));
    } catch (const std::exception&) {
        // A damaged list shows no libraries rather than failing the page.
        return {};
    }
}

QVariantList AboutPageViewModel::OpenSourceLibrariesForView() const
{
    return ForView(OpenSourceLibraries());
}

void AboutPageViewModel::activateHyperlink(int index)
{
    const std::vector<HyperlinkItem> links = GetHyperlinks();
    if (index < 0 || static_cast<std::size_t>(index) >= links.size()) {
        return;
    }
    const HyperlinkItem& link = links[static_cast<std::size_t>(index)];
    if (link.Action) {
        link.Action();
    } else if (!link.Url.isEmpty()) {
        options_.OpenUrl(link.Url);
    }
}

void AboutPageViewModel::openUrl(const QString& url)
{
    if (!url.isEmpty()) {
        options_.OpenUrl(url);
    }
}

void AboutPageViewModel::onEasterEggClick()
{
    const auto now = options_.Now();
    if (lastClick_ && now - *lastClick_ > EasterEggInterval) {
        counter_ = 1;
    } else {
        ++counter_;
    }
    lastClick_ = now;
    if (counter_ >= EasterEggClicks) {
        counter_ = 0;
        lastClick_.reset();
        if (options_.ShowMessage) {
            options_.ShowMessage(GetInfoString(), QStringLiteral("Hello My Friend ~"));
        }
    }
}

QString AboutPageViewModel::GetInfoString()
{
    QString text;
    const auto line = [&text](const char* key, const QString& value) {
        text += QLatin1String(key) + value + QStringLiteral("\r\n");
    };
    line("[os.ver] ", QSysInfo::prettyProductName() + QLatin1Char(' ') + QSysInfo::kernelVersion());
    line("[os.name] ", QStringLiteral("Linux"));
    line("[app.ver] ", QStringLiteral(LUMORA_VERSION));
    line("[app.flavor] ", QString());
    line("[memory.usage] ", Common::IOPath::GetDisplayFileSizeString(ResidentBytes(), 1024));
    line("[arch.os] ", QSysInfo::currentCpuArchitecture());
    line("[arch.proc] ", QSysInfo::buildCpuArchitecture());
    line("[qt.ver] ", QString::fromLatin1(qVersion()));
    line("[device.idiom] ", QString::number(static_cast<int>(Common::DeviceInfo::Idiom())));
    line("[essentials.supported] ",
         Common::Essentials::IsSupported() ? QStringLiteral("true") : QStringLiteral("false"));
    return text;
}

} // namespace Veyra::Zentrix::Client::Pages
