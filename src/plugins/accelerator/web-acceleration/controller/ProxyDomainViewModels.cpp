// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/web-acceleration/controller/ProxyDomainViewModels.h"

#include "plugin-api/PluginTexts.h"

#include <QLocale>
#include <QStringList>

namespace Veyra::Zentrix::Plugins::Accelerator {

ProxyDomainViewModel::ProxyDomainViewModel(QString name, WebService::ProxyType type, QString url,
                                           std::vector<std::shared_ptr<ProxyDomainViewModel>> children)
    : name_(std::move(name)), type_(type), url_(std::move(url)), children_(std::move(children))
{
}

void ProxyDomainViewModel::SetDelayMillseconds(const QString& text)
{
    if (delay_ == text) {
        return;
    }
    delay_ = text;
    for (const auto& child : children_) {
        if (child) {
            child->SetDelayMillseconds(text);
        }
    }
}

std::uint32_t ProxyDomainViewModel::ColorOf(const QString& text)
{
    if (text == QLatin1String("Timeout") || text == QLatin1String("error")) {
        return Red;
    }
    const QStringList parts = text.split(QLatin1Char(' '));
    if (parts.size() == 2 && parts[1] == QLatin1String("ms")) {
        bool ok = false;
        const qlonglong number = QLocale().toLongLong(parts[0].trimmed(), &ok);
        if (ok) {
            return number <= 1000 ? Green : Orange;
        }
    }
    return Grey;
}

QString ProxyDomainViewModel::DelayText(const UrlTimingResult& result)
{
    if (!result.Success || !result.ElapsedMilliseconds) {
        return QStringLiteral("error");
    }
    if (*result.ElapsedMilliseconds > TimeoutMilliseconds) {
        return QStringLiteral("Timeout");
    }
    return QString::number(*result.ElapsedMilliseconds) + QStringLiteral(" ms");
}

QCoro::Task<> ProxyDomainGroupViewModel::ConnectTestAsync(INetworkTestService& tester,
                                                          std::function<void(Common::ToastIcon, const QString&)> toast)
{
    if (!EnableProxyDomainVMs) {
        if (toast) {
            toast(Common::ToastIcon::Warning, PluginTexts::Get(u"L10nAccel_074", u"No items available to test"));
        }
        co_return;
    }
    const std::vector<std::shared_ptr<ProxyDomainViewModel>> domains = *EnableProxyDomainVMs;
    std::vector<QCoro::Task<UrlTimingResult>> running;
    for (const auto& domain : domains) {
        domain->SetDelayMillseconds(QStringLiteral("- ms"));
        running.push_back(tester.TestOpenUrlAsync(domain->Url()));
    }
    std::size_t timeouts = 0;
    for (std::size_t i = 0; i < running.size(); ++i) {
        domains[i]->SetDelayMillseconds(ProxyDomainViewModel::DelayText(co_await std::move(running[i])));
        timeouts += domains[i]->DelayMillseconds() == QLatin1String("Timeout") ? 1 : 0;
    }
    if (timeouts == domains.size() && toast) {
        toast(Common::ToastIcon::Error,
              PluginTexts::Get(u"L10nAccel_075",
                               u"All current tests failed. Check your network connection and proxy settings."));
    }
}

} // namespace Veyra::Zentrix::Plugins::Accelerator
