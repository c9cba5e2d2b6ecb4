// SPDX-License-Identifier: GPL-3.0-or-later
// One accelerated domain and one group of them on the accelerator page, with the group's
// connection test: each domain's address is opened once and the measured delay is written as
// text ("- ms" while testing, "error", "Timeout" above 20 s, else "<ms> ms"); the domain derives
// its colour and whether the retest button shows from that text, and passes the text on to its
// children.
//
// Thread: the UI thread; the tests of one group run concurrently on it.
#pragma once

#include "common/core/toast/ToastIcon.h"
#include "plugins/accelerator/web-acceleration/services/NetworkTestService.h"
#include "web-service/models/WebServiceEnums.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Veyra::Zentrix::Plugins::Accelerator {

class ProxyDomainViewModel
{
public:
    static constexpr std::int64_t TimeoutMilliseconds = 20000;
    // ARGB colours of the delay text.
    static constexpr std::uint32_t Red = 0xFFFF0000;
    static constexpr std::uint32_t Green = 0xFF008000;
    static constexpr std::uint32_t Orange = 0xFFFFA500;
    static constexpr std::uint32_t Grey = 0xFF808080;

    ProxyDomainViewModel(QString name, WebService::ProxyType type, QString url,
                         std::vector<std::shared_ptr<ProxyDomainViewModel>> children = {});

    const QString& Name() const { return name_; }
    WebService::ProxyType ProxyType() const { return type_; }
    const QString& Url() const { return url_; }
    const QString& DelayMillseconds() const { return delay_; }
    // Sets the text and passes it on to the children.
    void SetDelayMillseconds(const QString& text);
    bool RetestButtonVisible() const { return !delay_.isEmpty() && delay_ != QLatin1String("-"); }
    std::uint32_t DelayColor() const { return ColorOf(delay_); }
    const std::vector<std::shared_ptr<ProxyDomainViewModel>>& Children() const { return children_; }
    // Why the accelerator leaves the domain out (its catalogue names are no domain names); empty
    // when it is accelerated.
    const QString& SkippedReason() const { return skipped_; }
    void SetSkippedReason(QString reason) { skipped_ = std::move(reason); }

    static std::uint32_t ColorOf(const QString& text);
    // The text of a finished test.
    static QString DelayText(const UrlTimingResult& result);

private:
    QString name_;
    WebService::ProxyType type_;
    QString url_;
    QString delay_;
    std::vector<std::shared_ptr<ProxyDomainViewModel>> children_;
    QString skipped_;
};

class ProxyDomainGroupViewModel
{
public:
    QString Name;
    QString IconUrl;
    std::optional<std::vector<std::shared_ptr<ProxyDomainViewModel>>> EnableProxyDomainVMs;

    // Tests every domain at once; toasts when there is nothing to test or every test timed out.
    QCoro::Task<> ConnectTestAsync(INetworkTestService& tester,
                                   std::function<void(Common::ToastIcon, const QString&)> toast);
};

} // namespace Veyra::Zentrix::Plugins::Accelerator
