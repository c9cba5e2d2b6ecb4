// SPDX-License-Identifier: GPL-3.0-or-later
// The advertisement service against a stand-in web service: the split and order of the banners,
// who may switch them off, and the jump link of a click.
#include "web-service/client/AdvertiseService.h"

#include "AwaitTask.h"
#include "LocalHttpServer.h"
#include "RecordingLogger.h"
#include "StandInService.h"

#include <gtest/gtest.h>

using namespace Veyra::Common;
using namespace Veyra::Zentrix::WebService;

namespace {

// The id fills just the first Guid field, so id 1 prints as 00000001-0000-0000-0000-000000000000,
// which the click test compares with.
AdvertisementDTO Ad(std::uint8_t id, AdvertisementOrientation standard, std::int64_t order, bool auth = false)
{
    AdvertisementDTO ad;
    ad.Id = Guid(id, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    ad.Standard = standard;
    ad.Order = order;
    ad.IsAuth = auth;
    return ad;
}

// A missing list and an empty one both come out as an empty vector here. A test that must tell
// them apart asks has_value() itself, as the failed-load test does.
std::vector<std::int64_t> Orders(const std::optional<std::vector<AdvertisementDTO>>& list)
{
    std::vector<std::int64_t> orders;
    for (const AdvertisementDTO& ad : list.value_or(std::vector<AdvertisementDTO>())) {
        orders.push_back(ad.Order);
    }
    return orders;
}

class AdvertiseServiceTest : public ::testing::Test
{
protected:
    AdvertiseServiceTest()
    {
        client = LumoraTest::StandInClient(server, logs, std::make_shared<LumoraTest::FakeHttpPlatform>(),
                                           std::make_shared<LumoraTest::MemoryUserManager>());
        AdvertiseService::Options options;
        // The callbacks capture the fixture and read its fields when the service calls them, so a
        // test can change `userType` or `setting` after construction.
        options.Client = [this] { return client.get(); };
        options.CurrentUserType = [this] { return userType; };
        options.ShowSetting = [this] { return setting; };
        options.OpenBrowser = [this](const QUrl& url) { opened.push_back(url); };
        service = std::make_unique<AdvertiseService>(std::move(options));
    }

    void Serve(std::vector<AdvertisementDTO> ads)
    {
        // The list is captured by value because the handler runs after Serve has returned.
        server.On("/accelerator/projectgroups", [ads](const LumoraTest::HttpTestRequest& request) {
            return LumoraTest::CompactReply(request, ApiRsp<std::vector<AdvertisementDTO>>(ads));
        });
    }

    LumoraTest::LocalHttpServer server;
    LumoraTest::RecordingLoggerFactory logs;
    // Members are destroyed in reverse order, so the service goes before the client it points to,
    // and the client before the server.
    std::unique_ptr<MicroServiceClient> client;
    std::unique_ptr<AdvertiseService> service;
    std::optional<UserType> userType;
    bool setting = true;
    std::vector<QUrl> opened;
};

TEST_F(AdvertiseServiceTest, BannersAreSplitByOrientationInAscendingOrder)
{
    // Banner 4 has the lowest order but a value-initialised orientation, and it belongs to neither
    // list: the horizontal one is 2, 5 and the vertical one just 3.
    Serve({Ad(1, AdvertisementOrientation::Horizontal, 5), Ad(2, AdvertisementOrientation::Vertical, 3),
           Ad(3, AdvertisementOrientation::Horizontal, 2), Ad(4, AdvertisementOrientation{}, 1)});
    EXPECT_FALSE(service->IsShowAdvertise());

    LumoraTest::Await(service->InitAdvertiseAsync());

    EXPECT_EQ(Orders(service->HorizontalBannerAdvertisements()), (std::vector<std::int64_t>{2, 5}));
    EXPECT_EQ(Orders(service->VerticalBannerAdvertisements()), (std::vector<std::int64_t>{3}));
    EXPECT_TRUE(service->IsInitialized());
    EXPECT_TRUE(service->IsShowAdvertise());
    // Loaded once per run.
    LumoraTest::Await(service->InitAdvertiseAsync());
    EXPECT_EQ(server.Hits("/accelerator/projectgroups"), 1);
}

TEST_F(AdvertiseServiceTest, OfThousandsOfBannersTheFirstFewByOrderAreKept)
{
    std::vector<AdvertisementDTO> many;
    // Orders arrive from 20000 down to 1, so keeping the first arrivals would give the wrong end.
    // Even numbers are horizontal and odd ones vertical; the six lowest of each side remain, 2 to
    // 12 and 1 to 11.
    for (std::int64_t order = 20'000; order > 0; --order) {
        many.push_back(
            Ad(1, order % 2 == 0 ? AdvertisementOrientation::Horizontal : AdvertisementOrientation::Vertical, order));
    }
    Serve(std::move(many));
    LumoraTest::Await(service->InitAdvertiseAsync());
    EXPECT_EQ(Orders(service->HorizontalBannerAdvertisements()), (std::vector<std::int64_t>{2, 4, 6, 8, 10, 12}));
    EXPECT_EQ(Orders(service->VerticalBannerAdvertisements()), (std::vector<std::int64_t>{1, 3, 5, 7, 9, 11}));
}

TEST_F(AdvertiseServiceTest, OnlyASponsorCanSwitchThemOff)
{
    struct Case {
        std::optional<UserType> type;
        bool setting;
        bool shown;
    };
    // The service answers with an empty list, so the cases also show that visibility depends on
    // the user type and the setting and not on having banners.
    Serve({});
    LumoraTest::Await(service->InitAdvertiseAsync());
    for (const Case& c : {Case{std::nullopt, false, true}, Case{UserType::Ordinary, false, true},
                          Case{UserType::Sponsor, false, false}, Case{UserType::Sponsor, true, true}}) {
        userType = c.type;
        setting = c.setting;
        // Changing the fields tells the service nothing; CheckShow makes it read them again.
        service->CheckShow();
        EXPECT_EQ(service->IsShowAdvertise(), c.shown) << static_cast<int>(c.type.value_or(UserType{})) << c.setting;
    }
}

TEST_F(AdvertiseServiceTest, AFailedLoadStillInitialisesWithoutLists)
{
    server.On("/accelerator/projectgroups",
              [](const LumoraTest::HttpTestRequest&) { return LumoraTest::Reply(500, "text/plain", "down"); });
    LumoraTest::Await(service->InitAdvertiseAsync());
    EXPECT_TRUE(service->IsInitialized());
    // A failed load leaves the list without a value, which differs from a loaded but empty list.
    EXPECT_FALSE(service->HorizontalBannerAdvertisements().has_value());
}

TEST_F(AdvertiseServiceTest, AClickOpensTheJumpLinkOnTheServiceAndNothingForNone)
{
    const AdvertisementDTO plain = Ad(1, AdvertisementOrientation::Horizontal, 1);
    const AdvertisementDTO signedIn = Ad(2, AdvertisementOrientation::Horizontal, 1, true);
    // A null banner opens nothing, which is why three clicks give two addresses.
    service->ClickAdvertisement(nullptr);
    service->ClickAdvertisement(&plain);
    service->ClickAdvertisement(&signedIn);
    ASSERT_EQ(opened.size(), 2u);
    const std::string base = server.Base().toStdString();
    // The question mark stays even when no query follows it; `isauth=1` is added for a banner with
    // IsAuth set.
    EXPECT_EQ(opened[0].toString().toStdString(), base + "/komaasharu/00000001-0000-0000-0000-000000000000?");
    EXPECT_EQ(opened[1].toString().toStdString(), base + "/komaasharu/00000002-0000-0000-0000-000000000000?isauth=1");
}

TEST(AdvertiseServiceUrls, KnownBaseAddressesMatchExactly)
{
    const QStringList known{QStringLiteral("https://api.example.org"), QStringLiteral("https://localhost:5001")};
    // The comparison is by exact text: one trailing slash or an upper-case scheme is enough to
    // miss, so addresses must be passed just as they are listed.
    EXPECT_TRUE(AdvertiseService::IsApiBaseUrl(QStringLiteral("https://api.example.org"), known));
    EXPECT_FALSE(AdvertiseService::IsApiBaseUrl(QStringLiteral("https://api.example.org/"), known));
    EXPECT_FALSE(AdvertiseService::IsApiBaseUrl(QStringLiteral("HTTPS://api.example.org"), known));
}

} // namespace
