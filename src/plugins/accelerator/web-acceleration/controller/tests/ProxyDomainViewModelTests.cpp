// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/web-acceleration/controller/ProxyDomainViewModels.h"

#include "AwaitTask.h"

#include <gtest/gtest.h>

namespace Veyra::Zentrix::Plugins::Accelerator {
namespace {

using LumoraTest::Await;
using VM = ProxyDomainViewModel;

// Fixes the exact text forms of a delay, the colour each form gives, and how a group entry and its
// children share the delay text and the retest button.
TEST(ProxyDomainViewModelTest, DelayTextsAndColours)
{
    struct Case {
        const char* Text;
        std::uint32_t Colour;
    };
    // The colour is read back from the text, so the form must match exactly: digits, one space,
    // "ms". 1000 is the last green value and 1001 the first orange one; 20000 is still orange, and
    // beyond it the text is "Timeout", which is red. The two words are matched with their case, so
    // "ERROR" falls to grey like any unknown text.
    for (const Case& c :
         {Case{"1000 ms", VM::Green}, Case{"1001 ms", VM::Orange}, Case{"20000 ms", VM::Orange},
          Case{"Timeout", VM::Red}, Case{"error", VM::Red}, Case{"", VM::Grey}, Case{"- ms", VM::Grey},
          Case{"5  ms", VM::Grey}, Case{"5ms", VM::Grey}, Case{" 5 ms", VM::Grey}, Case{"ERROR", VM::Grey}}) {
        EXPECT_EQ(VM::ColorOf(QString::fromUtf8(c.Text)), c.Colour) << c.Text;
    }
    // The limit is inclusive: 20000 ms is still shown as a number and 20001 becomes "Timeout". A
    // failed result gives "error" and needs no duration.
    EXPECT_EQ(VM::DelayText({true, 20001}), QStringLiteral("Timeout"));
    EXPECT_EQ(VM::DelayText({true, 20000}), QStringLiteral("20000 ms"));
    EXPECT_EQ(VM::DelayText({false, std::nullopt}), QStringLiteral("error"));

    // With an empty delay text the retest button is hidden. Setting "- ms" on the parent shows it
    // and also reaches the child, which the parent holds by shared pointer.
    auto child = std::make_shared<VM>(QStringLiteral("c"), WebService::ProxyType::Local, QString());
    VM parent(QStringLiteral("p"), WebService::ProxyType::Local, QString(), {child});
    EXPECT_FALSE(parent.RetestButtonVisible());
    parent.SetDelayMillseconds(QStringLiteral("- ms"));
    EXPECT_TRUE(parent.RetestButtonVisible());
    EXPECT_EQ(child->DelayMillseconds(), QStringLiteral("- ms"));
}

class TimedTester final : public INetworkTestService
{
public:
    // Answers by address. The lookup uses operator[], so an address without an entry gets a
    // default result rather than an error.
    std::map<QString, UrlTimingResult> Answers;
    QCoro::Task<UrlTimingResult> TestOpenUrlAsync(QString url, HttpClientProvider, Common::CancellationToken) override
    {
        co_return Answers[url];
    }
    QCoro::Task<std::optional<StunClassicResult>> TestStunClient3489Async(std::optional<QString>,
                                                                          std::optional<quint16>,
                                                                          std::optional<IpEndPoint>,
                                                                          Common::CancellationToken) override
    {
        co_return std::nullopt;
    }
    QCoro::Task<DnsTestResult> TestDNSAsync(QString, QString, quint16, DnsRecordType,
                                            Common::CancellationToken) override
    {
        co_return DnsTestResult{};
    }
    QCoro::Task<DnsTestResult> TestDNSOverHttpsAsync(QString, QString, DnsRecordType,
                                                     Common::CancellationToken) override
    {
        co_return DnsTestResult{};
    }
};

TEST(ProxyDomainGroupViewModelTest, ConnectTestToastsOnlyWhenEveryDomainTimedOut)
{
    TimedTester tester;
    std::vector<std::pair<Common::ToastIcon, QString>> toasts;
    const auto toast = [&](Common::ToastIcon icon, const QString& text) { toasts.emplace_back(icon, text); };
    ProxyDomainGroupViewModel group;
    // The group's list has not been assigned yet: the test answers with one warning and asks
    // nothing of the tester.
    Await(group.ConnectTestAsync(tester, toast));
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].first, Common::ToastIcon::Warning);

    const auto a = std::make_shared<VM>(QStringLiteral("a"), WebService::ProxyType::Local, QStringLiteral("https://a"));
    const auto b = std::make_shared<VM>(QStringLiteral("b"), WebService::ProxyType::Local, QStringLiteral("https://b"));
    group.EnableProxyDomainVMs = std::vector{a, b};
    tester.Answers[a->Url()] = {false, std::nullopt};
    tester.Answers[b->Url()] = {true, 30000};
    // One failed and one timed out: 30000 is above 20000, so b shows "Timeout", but one timeout of
    // two domains adds no toast and the count stays at 1.
    Await(group.ConnectTestAsync(tester, toast));
    EXPECT_EQ(a->DelayMillseconds(), QStringLiteral("error"));
    EXPECT_EQ(b->DelayMillseconds(), QStringLiteral("Timeout"));
    EXPECT_EQ(toasts.size(), 1u);
    // Now a takes 25000 ms as well, so two of two timed out and the second toast is an error.
    tester.Answers[a->Url()] = {true, 25000};
    Await(group.ConnectTestAsync(tester, toast));
    ASSERT_EQ(toasts.size(), 2u);
    EXPECT_EQ(toasts[1].first, Common::ToastIcon::Error);

    // Zero timeouts of zero domains count as all failed.
    group.EnableProxyDomainVMs = std::vector<std::shared_ptr<VM>>{};
    Await(group.ConnectTestAsync(tester, toast));
    EXPECT_EQ(toasts.size(), 3u);
}

} // namespace
} // namespace Veyra::Zentrix::Plugins::Accelerator
