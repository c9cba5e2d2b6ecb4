// SPDX-License-Identifier: GPL-3.0-or-later
// The host pages' view models without a display: the home page's lists, the settings page's
// folder sizes, folder buttons, Steam picker and plugin deletion, the about page's links and
// logo clicks, and the debug console's commands.
#include "shell/pages/AboutPageViewModel.h"
#include "shell/pages/BackgroundImageProvider.h"
#include "shell/pages/DebugPageViewModel.h"
#include "shell/pages/FolderSizes.h"
#include "shell/pages/HomePageViewModel.h"
#include "shell/pages/SettingsPageViewModel.h"

#include "common/base/serialization/CompactSerializer.h"
#include "common/core/common/IOPath.h"
#include "common/core/common/TaskCompletionSource.h"
#include "ui-kit/texts/Strings.h"

#include "AwaitTask.h"
#include "GrowthCheck.h"
#include "RecordingToast.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSet>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>

using namespace Veyra::Zentrix::Client::Pages;
using namespace Veyra::Zentrix::WebService;
using LumoraTest::Await;
using Veyra::Common::ToastIcon;
using Veyra::Zentrix::Client::Resources::Strings;
using Clock = std::chrono::steady_clock;

namespace {

using LumoraTest::RecordingToast;

// A failed assertion ends just this helper and not the calling test, which goes on to its own
// checks. The parent folder has to exist. The file is exactly size bytes long, which the size
// tests add up.
void WriteFile(const QString& path, qsizetype size)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(size, 'x'));
}

// ---- home ----

TEST(HomePage, TakesTheFirstThreeArticlesAndTheDesktopHomeBanners)
{
    auto toast = std::make_shared<RecordingToast>();
    std::vector<AdvertisementType> askedTypes;
    int articleRequests = 0;
    // Holds the article request open until the test completes it, so that a second load can be
    // tried while the first is certainly still running.
    auto pending = std::make_shared<Veyra::Common::TaskCompletionSource<bool>>();
    bool failArticles = false;
    HomePageViewModel::Options options;
    // The captures are references, so the later changes to pending and failArticles take effect
    // for the next request of the same model.
    options.Order = [&]() -> QCoro::Task<ApiRsp<Veyra::Common::PagedModel<ArticleItemDTO>>> {
        ++articleRequests;
        co_await pending->Task();
        if (failArticles) {
            // Thrown after the wait, inside the coroutine, so the failure reaches the model as an
            // exception out of its co_await. The other failing requests of these tests return an
            // error code instead.
            throw std::runtime_error("the service is gone");
        }
        Veyra::Common::PagedModel<ArticleItemDTO> page;
        // Far more than the page shows. The number in the title tells which articles were kept.
        for (int i = 0; i < 25; ++i) {
            ArticleItemDTO article;
            article.Title = "article " + std::to_string(i);
            page.DataSource.push_back(article);
        }
        co_return ApiRsp<Veyra::Common::PagedModel<ArticleItemDTO>>(page);
    };
    options.Advertisements = [&](AdvertisementType type) -> QCoro::Task<ApiRsp<std::vector<AdvertisementDTO>>> {
        askedTypes.push_back(type);
        AdvertisementDTO banner;
        banner.Name = "banner";
        co_return ApiRsp<std::vector<AdvertisementDTO>>(std::vector<AdvertisementDTO>{banner, banner});
    };
    options.Toast = toast;
    HomePageViewModel model(options);
    // The flags are already set before any load, so a page that has just been opened shows that it
    // is loading rather than that there is nothing.
    EXPECT_TRUE(model.IsArticlesLoading());
    EXPECT_TRUE(model.IsBannersLoading());

    // A QCoro task starts running when it is called, so this one has sent its article request and
    // is now suspended on pending. The second call must return by itself: if it waited for the
    // first, the test would hang, since pending is completed further down.
    QCoro::Task<> first = model.GetServerContent();
    // A second load while the first runs sends nothing.
    Await(model.GetServerContent());
    EXPECT_EQ(articleRequests, 1);
    pending->TrySetResult(true);
    // A task can be moved but not copied, hence the move into Await.
    Await(std::move(first));

    ASSERT_EQ(model.Articles().size(), 3);
    // Index 2 holding "article 2" shows that the three were taken from the front and in the
    // service's order.
    EXPECT_EQ(model.Articles()[2].toMap().value(QStringLiteral("title")).toString(), QStringLiteral("article 2"));
    EXPECT_EQ(model.NavigationBanners().size(), 2);
    // One request for banners in total, so the load that was ignored did not ask for them either.
    ASSERT_EQ(askedTypes.size(), 1u);
    // Compared as a number, because renumbering the enumerators would leave a comparison by name
    // passing while the request changed.
    EXPECT_EQ(static_cast<int>(askedTypes[0]), 16);
    EXPECT_FALSE(model.IsArticlesLoading());
    // No callback for the shops was given, yet their flag has to be cleared too, or that part of
    // the page would go on loading.
    EXPECT_FALSE(model.IsShopsLoading());
    EXPECT_FALSE(model.IsBannersLoading());
    EXPECT_TRUE(toast->shown.empty());

    // A failed article request keeps the list, clears the flag and shows an error.
    pending = std::make_shared<Veyra::Common::TaskCompletionSource<bool>>();
    // Completed before the load starts, so the request runs straight on to the exception.
    pending->TrySetResult(true);
    failArticles = true;
    Await(model.GetServerContent());
    // The three articles are those of the first load. The banners succeed in this load, so a
    // single toast is expected, for the articles.
    EXPECT_EQ(model.Articles().size(), 3);
    EXPECT_FALSE(model.IsArticlesLoading());
    ASSERT_EQ(toast->shown.size(), 1u);
    EXPECT_EQ(toast->shown[0].first, ToastIcon::Error);
}

// An article opens on the maker's site; without its address, the page says where it is set.
TEST(HomePage, AHugeBannerAnswerKeepsTheFirstFewAndIsHandedInStep)
{
    // The row shows a handful of cards: of an answer of thousands the first six are kept, in
    // the service's order, and handing one over takes no longer for the thousands past them.
    const auto answer = [](std::size_t units) {
        // The name carries the position in the answer, so a kept entry shows where it came from.
        std::vector<AdvertisementDTO> banners(units);
        for (std::size_t i = 0; i < units; ++i) {
            banners[i].Id = Veyra::Common::Guid::NewGuid();
            banners[i].Name = "banner " + std::to_string(i);
        }
        return banners;
    };
    // Runs a complete load for one answer and returns what the page would show. The callback
    // refers to the caller's vector, which is safe to do as the load has ended before the lambda
    // returns.
    const auto shown = [](const std::vector<AdvertisementDTO>& banners) {
        HomePageViewModel::Options options;
        options.ServiceBase = QStringLiteral("https://api.test");
        options.Advertisements = [&banners](AdvertisementType) -> QCoro::Task<ApiRsp<std::vector<AdvertisementDTO>>> {
            co_return ApiRsp<std::vector<AdvertisementDTO>>(banners);
        };
        HomePageViewModel model(options);
        Await(model.GetServerContent());
        return model.NavigationBanners();
    };
    // Of 100000 banners six remain, and the last of them is "banner 5", so the cut is made from
    // the front without reordering.
    const QVariantList kept = shown(answer(100'000));
    ASSERT_EQ(kept.size(), 6);
    EXPECT_EQ(kept[5].toMap().value(QStringLiteral("name")).toString(), QStringLiteral("banner 5"));
    // The answer lambda builds the input for a given number of banners and the second lambda does
    // the work on it. The resulting list does not matter here, hence the cast to void.
    EXPECT_GROWS_IN_STEP("banners of one answer", 5'000, answer,
                         [&shown](const std::vector<AdvertisementDTO>& banners) { (void)shown(banners); });
}

// The address is made of the site and the article's id, with one slash between them whether or not
// the site ends in one. An empty site, one without a scheme and one with a scheme other than http
// or https are refused with a message.
TEST(HomePage, AnArticleOpensOnTheSiteOrSaysWhyItCannot)
{
    const struct {
        QString site;
        QString opened; // empty: it says why it cannot
    } cases[] = {
        {QStringLiteral("https://site.example/"), QStringLiteral("https://site.example/article/detail?id=a1")},
        {QStringLiteral("http://site.example"), QStringLiteral("http://site.example/article/detail?id=a1")},
        {QString(), QString()},
        {QStringLiteral("site.example"), QString()},
        {QStringLiteral("qrc:/x"), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.site.toStdString());
        // A new toast recorder and list for each case, so that the counts below belong to one
        // click.
        auto toast = std::make_shared<RecordingToast>();
        QStringList opened;
        HomePageViewModel::Options options;
        options.WebsiteBase = c.site;
        options.Toast = toast;
        // The file need not exist, as its path is just quoted in the message.
        options.ServiceSettingsFile = QStringLiteral("/p/WebServiceSettings.json");
        options.OpenBrowser = [&opened](const QString& url) { opened.append(url); };
        HomePageViewModel model(options);
        model.openArticle(QStringLiteral("a1"));
        // ArticlesOpen has to agree with what a click really does, because it tells whether
        // articles can be opened without one being clicked.
        EXPECT_EQ(model.ArticlesOpen(), !c.opened.isEmpty());
        if (c.opened.isEmpty()) {
            EXPECT_TRUE(opened.isEmpty());
            // An assertion, as the next lines index into the list and must not run when it is
            // empty.
            ASSERT_EQ(toast->shown.size(), 1u);
            EXPECT_TRUE(toast->shown[0].second.contains(QStringLiteral("OfficialSiteUrl")));
            EXPECT_TRUE(toast->shown[0].second.contains(options.ServiceSettingsFile));
        } else {
            EXPECT_EQ(opened, QStringList{c.opened});
            EXPECT_TRUE(toast->shown.empty());
        }
    }
}

// Without a service the page says so once, naming the file where the address is set, and offers
// no retry; a failed request offers one, an empty list does not.
TEST(HomePage, SaysOnceWhereTheServiceIsSetAndOffersARetryOnlyAfterAFailure)
{
    // Neither request callback is set, so the load has to get through without calling them. The
    // notice goes into ServiceMessage alone, and the messages of the two lists stay empty so that
    // it is not repeated.
    HomePageViewModel::Options none;
    none.ServiceSettingsFile = QStringLiteral("/home/p/.local/share/Lumora/Settings/WebServiceSettings.json");
    HomePageViewModel unconfigured(none);
    Await(unconfigured.GetServerContent());
    EXPECT_TRUE(unconfigured.ServiceMessage().contains(none.ServiceSettingsFile))
        << unconfigured.ServiceMessage().toStdString();
    EXPECT_TRUE(unconfigured.ServiceMessage().contains(QStringLiteral("ApiBaseUrl")));
    EXPECT_TRUE(unconfigured.ArticlesMessage().isEmpty());
    EXPECT_TRUE(unconfigured.BannersMessage().isEmpty());
    EXPECT_FALSE(unconfigured.ArticlesRetryable());

    // Read by the callback at every request, so the same model can be taken from a failure to a
    // successful empty answer.
    bool fail = true;
    HomePageViewModel::Options options;
    options.Order = [&]() -> QCoro::Task<ApiRsp<Veyra::Common::PagedModel<ArticleItemDTO>>> {
        if (fail) {
            co_return ApiRsp<Veyra::Common::PagedModel<ArticleItemDTO>>(ApiRspCode::InternalServerError);
        }
        co_return ApiRsp<Veyra::Common::PagedModel<ArticleItemDTO>>(Veyra::Common::PagedModel<ArticleItemDTO>{});
    };
    HomePageViewModel configured(options);
    // No load has run yet and just the article callback is set. That is enough for the service to
    // count as configured.
    EXPECT_TRUE(configured.ServiceMessage().isEmpty());
    Await(configured.GetServerContent());
    EXPECT_TRUE(configured.ArticlesRetryable());
    EXPECT_FALSE(configured.ArticlesMessage().isEmpty());
    fail = false;
    // The second load has to replace the failure text with the one for an empty list and withdraw
    // the retry, instead of leaving the earlier state standing.
    Await(configured.GetServerContent());
    EXPECT_EQ(configured.ArticlesMessage(), Strings::GetString(u"Home_NoArticles").value_or(QString()));
    EXPECT_FALSE(configured.ArticlesRetryable());
}

// A service that cannot be reached is said once, by the articles card with its retry, in the UI
// language's punctuation; a banner failure beside loaded articles is said by the banner row.
TEST(HomePage, AnUnreachableServiceIsSaidOnce)
{
    // The first two flags choose which requests fail, the last two which part of the page must
    // then say so. When both fail, bannersSay is false because the articles card has already said
    // it.
    struct Case {
        const char* name;
        bool articlesFail;
        bool bannersFail;
        bool articlesSay;
        bool bannersSay;
    };
    const Case cases[] = {{"both fail", true, true, true, false},
                          {"only the banners fail", false, true, false, true},
                          {"only the articles fail", true, false, true, false}};
    // The culture is shared by all tests in the program. It is set before the loads so that the
    // messages are written in Chinese, with its full-width brackets.
    Strings::SetCulture(QLocale(QStringLiteral("zh-Hans")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HomePageViewModel::Options options;
        options.Order = [&c]() -> QCoro::Task<ApiRsp<Veyra::Common::PagedModel<ArticleItemDTO>>> {
            if (c.articlesFail) {
                co_return ApiRsp<Veyra::Common::PagedModel<ArticleItemDTO>>(ApiRspCode::ClientException);
            }
            Veyra::Common::PagedModel<ArticleItemDTO> page;
            // One article without content is enough to keep the list from being empty, which would
            // produce the message for no articles and spoil the articlesSay check.
            page.DataSource.emplace_back();
            co_return ApiRsp<Veyra::Common::PagedModel<ArticleItemDTO>>(page);
        };
        options.Advertisements = [&c](AdvertisementType) -> QCoro::Task<ApiRsp<std::vector<AdvertisementDTO>>> {
            if (c.bannersFail) {
                co_return ApiRsp<std::vector<AdvertisementDTO>>(ApiRspCode::ClientException);
            }
            co_return ApiRsp<std::vector<AdvertisementDTO>>(std::vector<AdvertisementDTO>(1));
        };
        HomePageViewModel model(options);
        int announced = 0;
        // Connected before the load, as a signal sent earlier would be missed.
        QObject::connect(&model, &HomePageViewModel::BannersMessageChanged, [&announced] { ++announced; });
        Await(model.GetServerContent());
        EXPECT_EQ(!model.ArticlesMessage().isEmpty(), c.articlesSay) << model.ArticlesMessage().toStdString();
        EXPECT_EQ(!model.BannersMessage().isEmpty(), c.bannersSay) << model.BannersMessage().toStdString();
        // Expected in every case, even where the banner message ends up empty, so that whatever
        // shows the message reads it again after the load.
        EXPECT_GT(announced, 0);
        for (const QString& message : {model.ArticlesMessage(), model.BannersMessage()}) {
            if (!message.isEmpty()) {
                // ClientException is the one failure used here, so each text that is shown has to
                // end with the same number, in the brackets of the UI language.
                EXPECT_TRUE(message.endsWith(QStringLiteral("（1006）"))) << message.toStdString();
            }
        }
    }
    // Gives later tests the default language back. The loop uses EXPECT checks, which do not leave
    // the test, so a failed check does not skip this line.
    Strings::SetCulture(std::nullopt);
}

// ---- settings ----

class SettingsPageTest : public ::testing::Test
{
protected:
    // GoogleTest builds a new fixture for each test, so folders, clock and recorded calls do not
    // carry over. Tests add their own options before building the model that is to use them.
    SettingsPageTest()
    {
        root = dir.path();
        QDir(root).mkpath(QStringLiteral("cache/sub"));
        QDir(root).mkpath(QStringLiteral("outside"));
        QDir(root).mkpath(QStringLiteral("plugins/Tools"));
        options.Toast = toast;
        // The callbacks capture this. The models are locals of the test bodies and are gone before
        // the fixture is destroyed.
        options.Now = [this] { return now; };
        options.FolderPath = [this](const QString& name) {
            if (name == u"Cache") {
                return QDir(root).filePath(QStringLiteral("cache"));
            }
            // This folder is never created, so "Logs" is the case of a folder that does not exist.
            if (name == u"Logs") {
                return QDir(root).filePath(QStringLiteral("no-logs"));
            }
            return QDir(root).filePath(name);
        };
        options.OpenFolder = [this](const QString& folder) { opened.append(folder); };
        // Records the question and answers with the value that answer has at that moment, so one
        // test can both cancel and confirm.
        options.Confirm = [this](QString text, QString) -> QCoro::Task<bool> {
            confirmations.append(text);
            co_return answer;
        };
        // Plugin folders may be deleted below this root and nowhere else.
        options.PluginsRoot = QDir(root).filePath(QStringLiteral("plugins"));
        // Each slot gets a measurer of its own, driven by the clock of the test, so the reuse of a
        // measurement can be checked without real waiting and walks are counted per folder.
        for (std::size_t i = 0; i < options.Sizes.size(); ++i) {
            options.Sizes[i] = std::make_shared<FolderSizes>([this] { return now; });
        }
    }

    // Declared first and so destroyed last. The folder and whatever a test left in it are removed
    // with it.
    QTemporaryDir dir;
    QString root;
    // Moves just when a test adds to it, so limits can be hit to the millisecond.
    Clock::time_point now{};
    std::shared_ptr<RecordingToast> toast = std::make_shared<RecordingToast>();
    SettingsPageViewModel::Options options;
    // The folders handed to the file manager callback, in the order of the calls.
    QStringList opened;
    QStringList confirmations;
    // The reply to a confirmation: true goes ahead, false cancels.
    bool answer = true;
};

// The real files in the cache add up to 1000 + 24 = 1024 bytes, one of them in a subfolder.
// Following either link would add the 500000 bytes that lie outside the cache.
TEST_F(SettingsPageTest, FolderSizesSkipLinksAndAreReusedFor30Seconds)
{
    WriteFile(QDir(root).filePath(QStringLiteral("cache/a")), 1000);
    WriteFile(QDir(root).filePath(QStringLiteral("cache/sub/b")), 24);
    WriteFile(QDir(root).filePath(QStringLiteral("outside/big")), 500000);
    ASSERT_TRUE(QFile::link(QDir(root).filePath(QStringLiteral("outside/big")),
                            QDir(root).filePath(QStringLiteral("cache/link-to-file"))));
    ASSERT_TRUE(QFile::link(QDir(root).filePath(QStringLiteral("outside")),
                            QDir(root).filePath(QStringLiteral("cache/link-to-folder"))));
    SettingsPageViewModel model(options);
    // Slot 2 belongs to the cache folder, so its counter tells whether a request walked the folder
    // or reused the earlier figure.
    const auto sizes = options.Sizes[2];
    // The expected text comes from the same formatting function, so the check is about the number
    // of bytes and not about how it is written.
    EXPECT_EQ(Await(model.GetStorageSizeAsync(QStringLiteral("Cache"))),
              Veyra::Common::IOPath::GetDisplayFileSizeString(1024, 1024));
    EXPECT_EQ(sizes->WalksForTesting(), 1);

    // Within 30 s the measurement is reused, even though the folder grew.
    WriteFile(QDir(root).filePath(QStringLiteral("cache/c")), 2048);
    // After 29 seconds the old figure of 1024 is still given, and the walk counter stays at 1.
    now += std::chrono::seconds(29);
    EXPECT_EQ(Await(model.GetStorageSizeAsync(QStringLiteral("Cache"))),
              Veyra::Common::IOPath::GetDisplayFileSizeString(1024, 1024));
    EXPECT_EQ(sizes->WalksForTesting(), 1);
    // Now 31 seconds have passed since the measurement, so the folder is walked again and the new
    // file counts: 1024 + 2048 = 3072.
    now += std::chrono::seconds(2);
    EXPECT_EQ(Await(model.GetStorageSizeAsync(QStringLiteral("Cache"))),
              Veyra::Common::IOPath::GetDisplayFileSizeString(3072, 1024));
    EXPECT_EQ(sizes->WalksForTesting(), 2);

    // A missing folder is empty, not an error.
    EXPECT_EQ(Await(model.GetStorageSizeAsync(QStringLiteral("Logs"))),
              Veyra::Common::IOPath::GetDisplayFileSizeString(0, 1024));
}

// The four folders are measured side by side: each figure is announced as soon as its own folder
// is measured, and says that it is being calculated until then. A refresh asked for while one
// runs adds nothing.
TEST_F(SettingsPageTest, EachStorageFigureIsAnnouncedOnItsOwn)
{
    WriteFile(QDir(root).filePath(QStringLiteral("cache/a")), 1000);
    SettingsPageViewModel model(options);
    const QString calculating = Strings::GetString(u"Settings_General_Calcing").value_or(QString());
    // A missing text would come back as an empty string here, and the comparison below could then
    // pass without a notice being shown.
    ASSERT_FALSE(calculating.isEmpty());
    EXPECT_EQ(QStringList({model.AppSize(), model.AppDataSize(), model.CacheSize(), model.LogSize()}),
              QStringList({calculating, calculating, calculating, calculating}));
    int announced = 0;
    QObject::connect(&model, &SettingsPageViewModel::StorageSizesChanged, [&announced] { ++announced; });
    // Started but not awaited, so the next call meets a refresh that has already begun.
    QCoro::Task<> refresh = model.RefreshStorageSizesAsync();
    Await(model.RefreshStorageSizesAsync());
    Await(std::move(refresh));
    // One announcement for each of the four folders. Had the second call measured as well, more
    // would have been counted.
    EXPECT_EQ(announced, 4);
    EXPECT_EQ(model.CacheSize(), Veyra::Common::IOPath::GetDisplayFileSizeString(1000, 1024));
    EXPECT_EQ(model.LogSize(), Veyra::Common::IOPath::GetDisplayFileSizeString(0, 1024));
}

// The limit is kept per folder and includes its end. Cache opens at 0 ms, is refused at exactly
// 7500 ms and opens again at 8001 ms, while AppData opens at 7500 ms because it has not been
// opened before.
TEST_F(SettingsPageTest, FolderButtonsOpenOncePer7Point5Seconds)
{
    SettingsPageViewModel model(options);
    model.openFolder(QStringLiteral("Cache"));
    now += std::chrono::milliseconds(7500);
    // Refused, and it must not restart the waiting time: the next try comes 501 ms later and is
    // expected to succeed.
    model.openFolder(QStringLiteral("Cache"));
    model.openFolder(QStringLiteral("AppData"));
    now += std::chrono::milliseconds(501);
    model.openFolder(QStringLiteral("Cache"));
    ASSERT_EQ(opened.size(), 3);
    // The first and third entries are the cache folder and the second is AppData, which shows that
    // the refused click left no entry.
    EXPECT_EQ(opened[0], opened[2]);
    EXPECT_NE(opened[0], opened[1]);
}

TEST_F(SettingsPageTest, SteamPickerLooksForSteamAndIgnoresTheSamePath)
{
    // The stored path and the first pick are the same, so the first run of the picker must change
    // nothing.
    std::optional<QString> stored = QStringLiteral("/usr/games/steam");
    QStringList patterns;
    std::optional<QString> pick = QStringLiteral("/usr/games/steam");
    options.GetSteamProgramPath = [&stored] { return stored; };
    options.SetSteamProgramPath = [&stored](const QString& path) { stored = path; };
    // The model passes the file names to look for. An empty optional as the answer means that the
    // dialog was closed without a choice.
    options.PickFile = [&](QString, QStringList given) -> QCoro::Task<std::optional<QString>> {
        patterns = given;
        co_return std::optional<QString>(pick);
    };
    SettingsPageViewModel model(options);
    Await(model.SelectSteamProgramLocationAsync());
    EXPECT_TRUE(patterns.contains(QStringLiteral("steam")));
    // Picking the path that is already stored gives no toast, as nothing has changed.
    EXPECT_TRUE(toast->shown.empty());
    pick = QStringLiteral("/home/u/.steam/steam/steam.sh");
    Await(model.SelectSteamProgramLocationAsync());
    EXPECT_EQ(stored, pick);
    ASSERT_EQ(toast->shown.size(), 1u);
    EXPECT_EQ(toast->shown[0].first, ToastIcon::Info);
    // From here the dialog returns nothing, and the path stored before has to survive that.
    pick.reset();
    Await(model.SelectSteamProgramLocationAsync());
    EXPECT_EQ(stored, QStringLiteral("/home/u/.steam/steam/steam.sh"));
}

// A plugin is deleted if it is switched off, its folder lies below the plugin root and the person
// confirms. Each condition is broken in turn before the deletion that succeeds.
TEST_F(SettingsPageTest, PluginDeletionGoesThroughTheGuard)
{
    const QString pluginFolder = QDir(root).filePath(QStringLiteral("plugins/Tools"));
    WriteFile(QDir(pluginFolder).filePath(QStringLiteral("tools.so")), 10);
    WriteFile(QDir(root).filePath(QStringLiteral("outside/keep")), 10);
    // The first and the last record point to the same file and differ in the switched-off flag, so
    // the first refusal can come from that flag alone. The middle one is switched off, but its
    // file lies outside the plugin root.
    options.Plugins = {
        {QStringLiteral("enabled"), QStringLiteral("Enabled"), QDir(pluginFolder).filePath(QStringLiteral("tools.so")),
         false},
        {QStringLiteral("stray"), QStringLiteral("Stray"), QDir(root).filePath(QStringLiteral("outside/keep")), true},
        {QStringLiteral("tools"), QStringLiteral("Tools"), QDir(pluginFolder).filePath(QStringLiteral("tools.so")),
         true},
    };
    SettingsPageViewModel model(options);

    // Still switched on: a warning, nothing deleted.
    Await(model.DeletePluginAsync(QStringLiteral("enabled")));
    ASSERT_EQ(toast->shown.size(), 1u);
    EXPECT_EQ(toast->shown[0], std::make_pair(ToastIcon::Warning, Strings::Plugin_NeedDisable()));
    EXPECT_TRUE(QDir(pluginFolder).exists());

    // A record whose folder is not below the plugin root is refused.
    Await(model.DeletePluginAsync(QStringLiteral("stray")));
    EXPECT_EQ(toast->shown.back().first, ToastIcon::Error);
    // The fixture would have confirmed the deletion, so it is the check of the folder that keeps
    // this file.
    EXPECT_TRUE(QFile::exists(QDir(root).filePath(QStringLiteral("outside/keep"))));

    // Canceling does nothing at all.
    answer = false;
    // Remembered because earlier steps have already left toasts, and a canceled deletion must add
    // none.
    const std::size_t toasts = toast->shown.size();
    Await(model.DeletePluginAsync(QStringLiteral("tools")));
    EXPECT_EQ(toast->shown.size(), toasts);
    EXPECT_TRUE(QDir(pluginFolder).exists());

    answer = true;
    Await(model.DeletePluginAsync(QStringLiteral("tools")));
    // The plugin's whole folder goes, not just its library, while the root that holds the other
    // plugins stays.
    EXPECT_FALSE(QDir(pluginFolder).exists());
    EXPECT_TRUE(QDir(options.PluginsRoot).exists());
    EXPECT_EQ(toast->shown.back().first, ToastIcon::Success);
    // Three records become two. Just the record that was asked for is dropped, although "enabled"
    // named the same file.
    EXPECT_EQ(model.Plugins().size(), 2);
    // The question names the plugin by its display name "Tools", not by the id "tools".
    EXPECT_EQ(confirmations.back(), Strings::Format(u"Plugin_DeleteComfirm", QStringLiteral("Tools")));

    // A switched-off plugin whose folder is already gone reports the missing files and stays.
    options.Plugins = {{QStringLiteral("gone"), QStringLiteral("Gone"),
                        QDir(root).filePath(QStringLiteral("plugins/Gone/gone.so")), true}};
    // A second model is built for the new list of plugins. Its folder was never created, so the
    // deletion has nothing to work on and the record is kept.
    SettingsPageViewModel second(options);
    Await(second.DeletePluginAsync(QStringLiteral("gone")));
    EXPECT_EQ(toast->shown.back(), std::make_pair(ToastIcon::Error, Strings::Plugin_FileError()));
    EXPECT_EQ(second.Plugins().size(), 1);
}

TEST_F(SettingsPageTest, DisplaySectionPaletteMaterialsAndLanguage)
{
    // The palette is a fixed list, and a colour is known by its position in it. The lookup ignores
    // letter case and gives -1 for a colour that is not listed, even when it differs in a single
    // digit, as D7 does from D4.
    const QStringList palette = SettingsPageViewModel::AccentPalette();
    ASSERT_EQ(palette.size(), 48);
    EXPECT_EQ(palette[16], QStringLiteral("#FF0078D4"));
    EXPECT_EQ(palette.back(), QStringLiteral("#FF7E735F"));
    EXPECT_EQ(SettingsPageViewModel::accentPaletteIndex(QStringLiteral("#FF0078D7")), -1);
    EXPECT_EQ(SettingsPageViewModel::accentPaletteIndex(QStringLiteral("#ff0078d4")), 16);
    QList<int> materials;
    for (const QVariant& item : SettingsPageViewModel::Materials()) {
        materials.append(item.toMap().value(QStringLiteral("value")).toInt());
    }
    // The value 4 is not offered, so the position of a material and its value differ: the entry at
    // position 4 has the value 5.
    EXPECT_EQ(materials, (QList<int>{0, 1, 2, 3, 5}));
    // Material 0 is opaque whatever opacity is asked for. Material 5 lets 0.3 through, and a value
    // above the range, 7.0, is limited to 1.0.
    EXPECT_EQ(SettingsPageViewModel::effectiveWindowOpacity(0, 0.3), 1.0);
    EXPECT_EQ(SettingsPageViewModel::effectiveWindowOpacity(5, 0.3), 0.3);
    EXPECT_EQ(SettingsPageViewModel::effectiveWindowOpacity(3, 7.0), 1.0);
    // The order is that of the list and not of the numbers, so position 0 stands for the value 1.
    EXPECT_EQ(SettingsPageViewModel::StretchModes(), (QList<int>{1, 0, 2, 3}));

    std::optional<QString> language = QStringLiteral("en-US");
    int writes = 0;
    // The stored language is optional, since nothing stored is a different state from the empty
    // key of "Auto".
    options.GetLanguage = [&language] { return language; };
    options.SetLanguage = [&](const QString& value) {
        language = value;
        ++writes;
    };
    SettingsPageViewModel model(options);
    // The list offers "Auto" first; a stored culture it does not offer shows as "Auto".
    const QVariantList languages = SettingsPageViewModel::Languages();
    ASSERT_FALSE(languages.isEmpty());
    EXPECT_EQ(languages[0].toMap().value(QStringLiteral("key")).toString(), QString());
    // "en-US" is stored but not offered under that key, so the index falls back to 0 instead of
    // -1.
    EXPECT_EQ(model.LanguageIndex(), 0);
    int changes = 0;
    QObject::connect(&model, &SettingsPageViewModel::LanguageChanged, [&changes] { ++changes; });
    // Differs from the stored "en-US" in letter case alone. That counts as no change: nothing is
    // written, announced or shown.
    model.selectLanguage(QStringLiteral("EN-us"));
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(toast->shown.empty());
    model.selectLanguage(QStringLiteral("ja"));
    EXPECT_EQ(language, QStringLiteral("ja"));
    EXPECT_EQ(changes, 1);
    // LanguageIndex has to be a position in the list that Languages returns, so it is used as one
    // here.
    EXPECT_EQ(languages[model.LanguageIndex()].toMap().value(QStringLiteral("key")).toString(), QStringLiteral("ja"));
    ASSERT_EQ(toast->shown.size(), 1u);
    EXPECT_EQ(toast->shown[0], std::make_pair(ToastIcon::Info, Strings::Settings_Language_RestartRequired()));
    // No stored language: any choice is stored.
    language.reset();
    // The empty key is the "Auto" entry. With nothing stored it still counts as a new choice,
    // which makes this the second write after "ja".
    model.selectLanguage(QString());
    EXPECT_EQ(writes, 2);
}

// A list's items are read in the UI language whenever the page reads its choices, also where the
// options were made before the language was set; a name that is no text stays as it is.
TEST_F(SettingsPageTest, ChoiceItemsReadInTheLanguageOfTheirReading)
{
    SettingsPageViewModel::ListOption channel;
    channel.Key = QStringLiteral("UpdateChannel");
    channel.LabelKey = QStringLiteral("Settings_General_UpdateChannel");
    // The first item carries a key that is translated, the second a ready name that has to be
    // passed on unchanged.
    channel.Items = {QVariantMap{{QStringLiteral("value"), 0},
                                 {QStringLiteral("nameKey"), QStringLiteral("UpdateChannelType_Auto")}},
                     QVariantMap{{QStringLiteral("value"), 1}, {QStringLiteral("name"), QStringLiteral("GitHub")}}};
    channel.Get = [] { return 0; };
    options.Lists.push_back(channel);
    // English is set before the model is built and the first case then changes to Chinese, so a
    // text fixed at construction would show as "Auto" there and fail.
    Strings::SetCulture(QLocale(QStringLiteral("en")));
    SettingsPageViewModel model(options);
    struct Case {
        const char* culture;
        QString first;
    };
    for (const Case& c : {Case{"zh-Hans", QStringLiteral("自动")}, Case{"en", QStringLiteral("Auto")}}) {
        SCOPED_TRACE(c.culture);
        Strings::SetCulture(QLocale(QString::fromLatin1(c.culture)));
        // value(0) gives an empty variant when there are no choices. The list is then empty too,
        // and the size check stops the test before anything is indexed.
        const QVariantList items = model.Choices().value(0).toMap().value(QStringLiteral("items")).toList();
        ASSERT_EQ(items.size(), 2);
        EXPECT_EQ(items[0].toMap().value(QStringLiteral("name")).toString(), c.first);
        EXPECT_EQ(items[1].toMap().value(QStringLiteral("name")).toString(), QStringLiteral("GitHub"));
    }
    Strings::SetCulture(std::nullopt);
}

// The theme, the accent swatches, the start page and the menu order, over stored values of the
// test's own.
TEST_F(SettingsPageTest, ThemeAccentStartPageAndMenuOrderGoToTheirSettings)
{
    // These locals are the settings store of this test. The callbacks refer to them, so the test
    // sees each write and the model each change.
    int theme = 0;
    QString accent = QStringLiteral("#FF0078D7");
    std::optional<QString> startPage;
    QStringList ids{QStringLiteral("Zentra Dadodev-Welcome"), QStringLiteral("GameTools-GameRelated"),
                    QStringLiteral("Accelerator-ScriptConfig")};
    options.GetTheme = [&theme] { return theme; };
    options.SetTheme = [&theme](int value) { theme = value; };
    options.GetAccent = [&accent] { return accent; };
    options.SetAccent = [&accent](const QString& value) { accent = value; };
    options.GetStartPageId = [&startPage] { return startPage; };
    options.SetStartPageId = [&startPage](const QString& id) { startPage = id; };
    // The tabs are built from ids at every call, so a moved tab shows in its new place the next
    // time the list is read.
    options.MenuTabs = [&ids] {
        QVariantList tabs;
        for (const QString& id : ids) {
            tabs.append(QVariantMap{{QStringLiteral("id"), id}, {QStringLiteral("name"), id}});
        }
        return tabs;
    };
    // QList::move needs both positions to be within the list. The model has to refuse others
    // itself, as nothing here checks them.
    options.MoveMenuTab = [&ids](int from, int to) { ids.move(from, to); };
    SettingsPageViewModel model(options);

    // The index is stored as the value of the setting. One that is not offered, such as 7, leaves
    // the stored 2 as it was.
    model.SetThemeIndex(2);
    EXPECT_EQ(theme, 2);
    model.SetThemeIndex(7); // not a choice
    EXPECT_EQ(theme, 2);

    EXPECT_EQ(model.AccentIndex(), -1); // the default accent is none of the swatches
    // The spelling of the palette is stored and not the lower-case text that was passed in.
    model.selectAccent(QStringLiteral("#ff0078d4"));
    EXPECT_EQ(accent, QStringLiteral("#FF0078D4"));
    EXPECT_EQ(model.AccentIndex(), 16);
    // Text that is no colour is ignored, and the last valid accent stays.
    model.selectAccent(QStringLiteral("no colour"));
    EXPECT_EQ(accent, QStringLiteral("#FF0078D4"));

    // Following the system's accent: a swatch, even the stored colour, ends it, the switch the
    // page shows reads Off at once, and switching it back on is taken.
    bool follow = true;
    // Added for the second model below, which is the one that follows the system's accent.
    options.Switches.push_back({QStringLiteral("UseSystemThemeAccent"), QStringLiteral("accent"),
                                QStringLiteral("Settings_UI_FollowSystemAccent"), QString(),
                                [&follow] { return follow; }, [&follow](bool on) { follow = on; }});
    // The setter itself ends the following, behind the model's back, so the model has to read its
    // switches again after calling it.
    options.SetAccent = [&accent, &follow](const QString& value) {
        follow = false;
        accent = value;
    };
    SettingsPageViewModel following(options);
    // Reads the switch anew at each call, the way the page does, instead of keeping an earlier
    // copy.
    const auto shownOn = [&following] {
        return following.Switches().back().toMap().value(QStringLiteral("checked")).toBool();
    };
    int refreshed = 0;
    QObject::connect(&following, &SettingsPageViewModel::ChoicesChanged, [&refreshed] { ++refreshed; });
    ASSERT_TRUE(shownOn());
    // The accent passed here equals the stored one. A model that skipped equal colours would not
    // call SetAccent, and the following would go on.
    following.selectAccent(accent);
    EXPECT_FALSE(follow);
    // One announcement tells the page to read its switches again. Without it the page would go on
    // showing On.
    EXPECT_EQ(refreshed, 1);
    EXPECT_FALSE(shownOn());
    following.setSwitch(QStringLiteral("UseSystemThemeAccent"), true);
    EXPECT_TRUE(follow);
    EXPECT_TRUE(shownOn());

    // Nothing stored: the home tab; a chosen tab is stored by its id.
    EXPECT_EQ(model.StartPageIndex(), 0);
    // Index 2 is looked up in the current tabs and the id found there is stored. Index 5 is past
    // the three tabs and changes nothing.
    model.SetStartPageIndex(2);
    EXPECT_EQ(startPage, QStringLiteral("Accelerator-ScriptConfig"));
    model.SetStartPageIndex(5);
    EXPECT_EQ(startPage, QStringLiteral("Accelerator-ScriptConfig"));

    // The order becomes ScriptConfig, Welcome, GameRelated. The start page is stored by id, so its
    // index changes from 2 to 0 without a new write.
    model.moveMenuTab(2, 0);
    EXPECT_EQ(ids.front(), QStringLiteral("Accelerator-ScriptConfig"));
    EXPECT_EQ(model.StartPageIndex(), 0); // the start page follows its tab
    // With three tabs the positions are 0 to 2, so 3 is one too far and -1 one too few. Both moves
    // must leave the order alone.
    model.moveMenuTab(0, 3);
    model.moveMenuTab(-1, 0);
    EXPECT_EQ(ids.front(), QStringLiteral("Accelerator-ScriptConfig"));
}

// "Turn off all ads": shown on while the advertisements are off, and changed only while the
// person may (a sponsor); a change of who is signed in is announced again.
TEST_F(SettingsPageTest, ATurnOffSwitchShowsItsSettingTheOtherWayAndOnlyForWhomItApplies)
{
    bool showAds = true;
    bool sponsor = false;
    SettingsPageViewModel::SwitchOption ads{
        QStringLiteral("IsShowAdvertisement"),  QStringLiteral("display"),
        QStringLiteral("Advertisement_NoShow"), QStringLiteral("Advertisement_NoShow_Tip"),
        [&showAds] { return showAds; },         [&showAds](bool on) { showAds = on; }};
    // An inverted switch shows and writes the opposite of its setting: showAds true reads as
    // unchecked, and checking it stores false.
    ads.Inverted = true;
    // Asked again at each reading, so the switch becomes usable once sponsor changes.
    ads.Available = [&sponsor] { return sponsor; };
    options.Switches.push_back(ads);
    SettingsPageViewModel model(options);
    // Switches returns a copy of the present state, so the entry is fetched again for every check.
    const auto entry = [&model] { return model.Switches().at(0).toMap(); };
    EXPECT_FALSE(entry().value(QStringLiteral("checked")).toBool()); // the ads are shown
    EXPECT_FALSE(entry().value(QStringLiteral("available")).toBool());
    // The refusal has to come from the model. A control that is greyed out on the page would not
    // stop a direct call.
    model.setSwitch(QStringLiteral("IsShowAdvertisement"), true);
    EXPECT_TRUE(showAds) << "not a sponsor: nothing changes";

    sponsor = true;
    int announced = 0;
    QObject::connect(&model, &SettingsPageViewModel::ChoicesChanged, [&announced] { ++announced; });
    // The model cannot see that sponsor has changed, so whoever changes it has to call this for
    // the page to read the choices again.
    model.NotifyChoicesChanged();
    EXPECT_EQ(announced, 1);
    EXPECT_TRUE(entry().value(QStringLiteral("available")).toBool());
    model.setSwitch(QStringLiteral("IsShowAdvertisement"), true);
    EXPECT_FALSE(showAds);
    EXPECT_TRUE(entry().value(QStringLiteral("checked")).toBool());
    // The way back: unchecked stores true, and the advertisements are shown again.
    model.setSwitch(QStringLiteral("IsShowAdvertisement"), false);
    EXPECT_TRUE(showAds);
}

// The plugin switch, the Steam start parameters through the text dialog and the background
// image's checks, over the test's own stores.
TEST_F(SettingsPageTest, PluginSwitchSteamParametersAndBackgroundImage)
{
    std::vector<std::pair<QString, bool>> switched;
    // The fifth value is the name under which the plugin is reported to SetPluginDisabled, whereas
    // the page refers to it by its id "1".
    options.Plugins = {
        {QStringLiteral("1"), QStringLiteral("Accelerator"), QString(), false, QStringLiteral("Accelerator")}};
    // The flag says disable, the opposite of what switchEnablePlugin is given. Switching with
    // false therefore records true.
    options.SetPluginDisabled = [&switched](const QString& name, bool disable) {
        switched.emplace_back(name, disable);
    };
    std::optional<QString> parameter = QStringLiteral("-silent");
    // Empty at first, which is what the text dialog returns when it is canceled.
    std::optional<QString> entered;
    QStringList dialogs;
    options.GetSteamParameter = [&parameter] { return parameter; };
    options.SetSteamParameter = [&parameter](const QString& value) { parameter = value; };
    // Records the title together with the text the dialog starts from, which has to be the
    // parameter stored at that time.
    options.EditText = [&](QString title, QString, QString value) -> QCoro::Task<std::optional<QString>> {
        dialogs.append(title + QLatin1Char('|') + value);
        co_return entered;
    };
    std::vector<std::optional<QString>> images;
    // Records every write. An empty optional stands for the return to the built-in picture.
    options.SetBackgroundImage = [&images](const std::optional<QString>& path) { images.push_back(path); };
    SettingsPageViewModel model(options);

    model.switchEnablePlugin(QStringLiteral("1"), false);
    model.switchEnablePlugin(QStringLiteral("1"), false); // already off
    // An id that no plugin has is ignored, so the recorded list stays at one entry.
    model.switchEnablePlugin(QStringLiteral("unknown"), true);
    ASSERT_EQ(switched.size(), 1u);
    EXPECT_EQ(switched[0], std::make_pair(QStringLiteral("Accelerator"), true));
    // The list of the model reflects the switch at once and does not wait for the plugins to be
    // loaded again.
    EXPECT_FALSE(model.Plugins().front().toMap().value(QStringLiteral("isEnabled")).toBool());

    // Canceled, unchanged, then a new text: only the last is stored.
    Await(model.EditSteamParameterAsync());
    entered = QStringLiteral("-silent");
    Await(model.EditSteamParameterAsync());
    EXPECT_EQ(parameter, QStringLiteral("-silent"));
    entered = QStringLiteral("-silent -tcp");
    Await(model.EditSteamParameterAsync());
    EXPECT_EQ(parameter, QStringLiteral("-silent -tcp"));
    // The dialog is shown all three times. Whether something is stored is decided afterwards, from
    // its answer.
    ASSERT_EQ(dialogs.size(), 3);
    EXPECT_TRUE(dialogs.front().endsWith(QStringLiteral("|-silent")));

    // A real PNG header is taken; a text named .png, a folder and a missing file are refused with
    // the error toast; white space resets to the default.
    const QString png = QDir(root).filePath(QStringLiteral("back.png"));
    const QString fake = QDir(root).filePath(QStringLiteral("fake.png"));
    {
        // The inner block closes both files at its end, so their contents have been written out
        // before the model reads them.
        QFile file(png);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromHex("89504E470D0A1A0A0000000D49484452"));
        QFile text(fake);
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("not an image at all");
    }
    model.SetBackgroundImagePath(png);
    // None of the three is written to the store, and each adds one error toast, which makes the
    // three counted below. The root folder is among them because a path that exists need not be a
    // file.
    for (const QString& refused : {fake, root, QDir(root).filePath(QStringLiteral("missing.png"))}) {
        model.SetBackgroundImagePath(refused);
    }
    model.SetBackgroundImagePath(QStringLiteral("  "));
    // Two writes: the accepted picture, and the reset by the text of spaces.
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0], png);
    EXPECT_EQ(images[1], std::nullopt);
    EXPECT_EQ(toast->shown.size(), 3u);

    // What the settings file holds reaches the preview only as a picture that opens without
    // waiting: a named pipe there (a sync tool's leftover) gives no source and is said to be
    // unreadable, as a folder and a text are; the built-in picture stays a resource.
    const QString pipe = QDir(root).filePath(QStringLiteral("wallpaper.png"));
    // Opening a named pipe for reading waits until someone opens it for writing. The name ends in
    // .png, so the suffix gives no hint and the kind of file has to be checked before it is
    // opened.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    struct Case {
        QString Stored;
        QString Url;
        bool Unreadable;
    };
    // A plain path and a file address of the same file have to give the same result. A missing
    // resource and an empty setting give no address either, but they are not reported as
    // unreadable, unlike the pipe, the text and the folder.
    const Case cases[] = {{png, BackgroundImageProvider::SourceOf(png), false},
                          {QUrl::fromLocalFile(png).toString(), BackgroundImageProvider::SourceOf(png), false},
                          {pipe, QString(), true},
                          {QUrl::fromLocalFile(pipe).toString(), QString(), true},
                          {fake, QString(), true},
                          {root, QString(), true},
                          {QStringLiteral(":/no/such/resource.png"), QString(), false},
                          {QString(), QString(), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Stored.toStdString());
        const BackgroundImageSource source = ResolveBackgroundImage(c.Stored);
        EXPECT_EQ(source.Url, c.Url);
        EXPECT_EQ(source.Unreadable, c.Unreadable);
    }
    // The same rule seen through the view model: with the pipe stored, the page gets no address to
    // load.
    options.GetBackgroundImage = [&pipe] { return pipe; };
    EXPECT_EQ(SettingsPageViewModel(options).BackgroundImage(), QString());

    // The window reads its picture anew at every resize, each time checked again: a picture that
    // has become a named pipe since gives no image, at once, instead of a reader waiting in open().
    const QString picture = QDir(root).filePath(QStringLiteral("picture.png"));
    // A picture with real pixels, 40 by 20, because this part decodes it and checks the resulting
    // size.
    QImage drawn(40, 20, QImage::Format_ARGB32);
    drawn.fill(Qt::red);
    ASSERT_TRUE(drawn.save(picture));
    // Taken while the file is still a picture. The same address is used again after it has become
    // a pipe, so the second request cannot rely on this earlier check.
    const QString source = ResolveBackgroundImage(picture).Url;
    const QString prefix = QStringLiteral("image://windowbackground/");
    // An image provider receives the part of the address after its own name, so the prefix is cut
    // off before requestImage is called directly.
    ASSERT_TRUE(source.startsWith(prefix)) << source.toStdString();
    BackgroundImageProvider provider;
    QSize size;
    // Covering 10x10 needs both sides to be at least 10. Halving 40x20 gives 20x10, which is
    // enough. Scaling by a quarter would give 10x5 and leave part of the window bare.
    EXPECT_EQ(provider.requestImage(source.mid(prefix.size()), &size, QSize(10, 10)).size(), QSize(20, 10))
        << "decoded to cover the window, never larger than needed";
    // The path must be free before the pipe is made, as mkfifo fails on a name that exists.
    ASSERT_TRUE(QFile::remove(picture));
    ASSERT_EQ(::mkfifo(QFile::encodeName(picture).constData(), 0600), 0);
    EXPECT_TRUE(provider.requestImage(source.mid(prefix.size()), &size, QSize(10, 10)).isNull());
}

// ---- about ----

TEST(AboutPage, FiveClicksWithin1Point5SecondsShowTheDiagnosticTextOnce)
{
    Clock::time_point now{};
    QStringList shown;
    AboutPageViewModel::Options options;
    options.Now = [&now] { return now; };
    // The caption is put before the text, so the check below can tell the two apart at the bar.
    options.ShowMessage = [&shown](const QString& text, const QString& caption) {
        shown.append(caption + QLatin1Char('|') + text);
    };
    AboutPageViewModel model(options);
    // The clock moves before each click, so the gap also lies between the last click of one call
    // and the first of the next.
    const auto clicks = [&](int count, std::chrono::milliseconds gap) {
        for (int i = 0; i < count; ++i) {
            now += gap;
            model.onEasterEggClick();
        }
    };
    // The limit applies from one click to the next and includes its end: five clicks 1500 ms apart
    // span 6 seconds and still count as one run.
    clicks(4, std::chrono::milliseconds(1500));
    EXPECT_TRUE(shown.isEmpty());
    clicks(1, std::chrono::milliseconds(1500));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith(u"Hello My Friend ~|[os.ver] "));
    EXPECT_TRUE(shown[0].contains(QStringLiteral("\r\n[app.ver] ")));
    // The counter starts again: four more quick clicks show nothing.
    clicks(4, std::chrono::milliseconds(100));
    EXPECT_EQ(shown.size(), 1);
    // Four quick clicks, a pause of 2 s, four quick clicks: nothing.
    clicks(1, std::chrono::milliseconds(2000));
    // The click after the pause starts a new run, so these three bring it to four. Had the pause
    // not reset the counter, that click would have been the fifth and would have shown the text.
    clicks(3, std::chrono::milliseconds(100));
    EXPECT_EQ(shown.size(), 1);
    // The fifth click of the new run, which shows the text a second time.
    clicks(1, std::chrono::milliseconds(100));
    EXPECT_EQ(shown.size(), 2);
}

TEST(AboutPage, SixteenLinksInOrderAndTheRealLibraries)
{
    QStringList opened;
    int checks = 0;
    AboutPageViewModel::Options options;
    options.WebsiteBase = QStringLiteral("https://site.example");
    options.OpenUrl = [&opened](const QString& url) { opened.append(url); };
    // The update check is an action without an address, so it is counted apart from the opened
    // links.
    options.CheckUpdate = [&checks] { ++checks; };
    AboutPageViewModel model(options);
    // One language for the whole line: "Version 3.4.0 for Linux (x64)", "版本 3.4.0 Linux 版（x64）".
    Strings::SetCulture(QLocale(QStringLiteral("en")));
    // The version is a string literal joined to its neighbours by the compiler. The line is built
    // anew at each call, in the culture set just before.
    EXPECT_TRUE(model.VersionDisplay().startsWith(QStringLiteral("Version " LUMORA_VERSION " for Linux (")))
        << model.VersionDisplay().toStdString();
    Strings::SetCulture(QLocale(QStringLiteral("zh-CN")));
    // In Chinese the English wording must be gone completely, since a line mixed from two
    // languages would still contain the version number.
    EXPECT_FALSE(model.VersionDisplay().contains(u"for Linux")) << model.VersionDisplay().toStdString();
    EXPECT_TRUE(model.VersionDisplay().contains(QStringLiteral(LUMORA_VERSION)));
    Strings::SetCulture(std::nullopt);
    // The processor is named in the form people know, x64, and not by the name that the build
    // uses.
    EXPECT_FALSE(model.VersionDisplay().contains(u"x86_64"));
    const std::vector<HyperlinkItem> links = model.GetHyperlinks();
    ASSERT_EQ(links.size(), 16u);
    EXPECT_EQ(links[0].Text, Strings::CheckUpdate());
    // The positions matter because activateHyperlink takes an index into this same list.
    EXPECT_EQ(links[3].Url, QStringLiteral("https://site.example/changelog"));
    EXPECT_EQ(links[10].Url, QStringLiteral("https://site.example/account/center/safe"));
    EXPECT_TRUE(links[11].Url.endsWith(u"/issues"));
    // The site in the language's own brackets, a space before the English one.
    struct Named {
        const char* culture;
        QString bug;
        QString source;
    };
    for (const Named& c : {Named{"en", QStringLiteral("Report a bug (GitHub)"), QStringLiteral("Source code (Gitee)")},
                           Named{"zh-Hans", QStringLiteral("反馈问题（GitHub）"), QStringLiteral("源代码（Gitee）")}}) {
        SCOPED_TRACE(c.culture);
        Strings::SetCulture(QLocale(QString::fromLatin1(c.culture)));
        // Fetched again for each culture, because the texts of a list already fetched do not
        // change with the language.
        const std::vector<HyperlinkItem> named = model.GetHyperlinks();
        EXPECT_EQ(named[11].Text, c.bug);
        EXPECT_EQ(named[15].Text, c.source);
    }
    Strings::SetCulture(std::nullopt);
    for (const HyperlinkItem& link : links) {
        EXPECT_FALSE(link.Url.startsWith(u"ms-windows-store:")) << link.Url.toStdString();
    }
    // Entry 0 runs the update check and entry 8 opens the privacy page. The last of the sixteen
    // links has the index 15, so 16 is past the end and has to be ignored.
    model.activateHyperlink(0);
    model.activateHyperlink(8);
    model.activateHyperlink(16);
    EXPECT_EQ(checks, 1);
    EXPECT_TRUE(opened == QStringList{QStringLiteral("https://site.example/privacy")});

    // Without a site address only the actions and the outside projects are offered.
    AboutPageViewModel::Options bare;
    // Nine of the sixteen entries need the site's address and drop out. Of the seven that remain,
    // an action has an empty address and a link a complete one, so no address is left without its
    // site.
    const std::vector<HyperlinkItem> bareLinks = AboutPageViewModel(bare).GetHyperlinks();
    EXPECT_EQ(bareLinks.size(), 7u);
    for (const HyperlinkItem& link : bareLinks) {
        EXPECT_TRUE(link.Url.isEmpty() || link.Url.startsWith(u"https://")) << link.Url.toStdString();
    }

    QStringList names;
    // The list is static and does not depend on the options of a page.
    for (const HyperlinkItem& library : AboutPageViewModel::OpenSourceLibraries()) {
        names.append(library.Text);
        EXPECT_TRUE(library.Url.startsWith(u"https://")) << library.Text.toStdString();
    }
    for (const char* name : {"Qt 6", "QCoro", "libcurl", "OpenSSL", "SQLite", "libarchive", "spdlog"}) {
        EXPECT_TRUE(names.contains(QString::fromLatin1(name))) << name;
    }
}

// The libraries' list is a compact list of hyperlink records: what a click does is not written,
// so every item read back opens its address.
TEST(AboutPage, HyperlinkRecordsReadBackAsLinksWhateverTheyDid)
{
    // Turns readable hex into the bytes that the reader takes. fromHex skips the spaces, and the
    // result is a copy because raw ends with the lambda.
    const auto bytes = [](const std::string& hex) {
        const QByteArray raw = QByteArray::fromHex(QByteArray::fromStdString(hex));
        const auto* begin = reinterpret_cast<const std::byte*>(raw.constData());
        return std::vector<std::byte>(begin, begin + raw.size());
    };
    // One entry with an action and no address, and one with an address and no action.
    HyperlinkItem action{QStringLiteral("Check"), QString(), [] {}};
    HyperlinkItem link{QStringLiteral("Qt"), QStringLiteral("https://www.qt.io"), {}};
    // The missing record in the middle is dropped on reading, so three entries written come back
    // as two.
    const std::vector<std::optional<HyperlinkModel>> written{action.ToModel(), std::nullopt, link.ToModel()};
    const std::vector<std::byte> packed = Veyra::Common::CompactSerializer::Serialize(written);
    const std::vector<HyperlinkItem> read = AboutPageViewModel::ReadOpenSourceLibraries(packed);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].Text, QStringLiteral("Check"));
    EXPECT_TRUE(read[0].Url.isEmpty());
    // A callback cannot be stored, so after reading the entry is left with its text alone.
    EXPECT_FALSE(read[0].Action);
    EXPECT_EQ(read[1].Url, QStringLiteral("https://www.qt.io"));

    // One list entry each: a count of 1 leaves the address out, 0 both members, 3 is refused.
    const std::string text = "FC FF FF FF 03 00 00 00 61 62 63"; // "abc"
    // The input is the length of the list, 1, then the number of members in the record, 1, then
    // the text.
    const std::vector<HyperlinkItem> shortOne =
        AboutPageViewModel::ReadOpenSourceLibraries(bytes("01 00 00 00 01 " + text));
    ASSERT_EQ(shortOne.size(), 1u);
    EXPECT_EQ(shortOne[0].Text, QStringLiteral("abc"));
    EXPECT_TRUE(shortOne[0].Url.isEmpty());
    // A record without members is still a record: it comes back with empty texts and is not
    // dropped as the missing one above was.
    const std::vector<HyperlinkItem> empty = AboutPageViewModel::ReadOpenSourceLibraries(bytes("01 00 00 00 00"));
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_TRUE(empty[0].Text.isEmpty());
    // More members than the record knows must raise an error, even though the rest of the input
    // follows.
    EXPECT_ANY_THROW(
        AboutPageViewModel::ReadOpenSourceLibraries(bytes("01 00 00 00 03 " + text + " 00 00 00 00 00 00 00 00")));
    // The length promises two records and the input holds one. It has to fail instead of returning
    // the part that could be read.
    EXPECT_ANY_THROW(AboutPageViewModel::ReadOpenSourceLibraries(bytes("02 00 00 00 01 " + text)));
    // No bytes at all is taken as an empty list and not as broken input.
    EXPECT_TRUE(AboutPageViewModel::ReadOpenSourceLibraries({}).empty());
}

// ---- debug ----

TEST(DebugPage, CommandsWriteTheConsoleAndUnknownOnesSaySo)
{
    QStringList toasts;
    // Two plugins built into one file show it once.
    const std::vector<DebugPageViewModel::LoadedPlugin> plugins{
        {QStringLiteral("B"), QStringLiteral("/opt/b/libb.so"), {}},
        {QStringLiteral("A"), QStringLiteral("/opt/a/liba.so"), {}},
        {QStringLiteral("C"), QStringLiteral("/opt/b/libb.so"), {}}};
    DebugPageViewModel::Options options;
    options.Toast = [&toasts](const QString& text) { toasts.append(text); };
    // The plugins are given as B, A, C, so the order a, b expected later comes from sorting the
    // files and not from this list.
    options.LoadedPlugins = [&plugins] { return plugins; };
    options.DeveloperBuild = false;
    DebugPageViewModel model(options);
    const QString unknown = QString::fromUtf8("未知命令\r\n");

    // An empty line is ignored, while the line of spaces further down counts as an unknown
    // command.
    Await(model.Debug(QString()));
    EXPECT_EQ(model.ConsoleText(), QString());
    Await(model.Debug(QStringLiteral("nosuchcommand")));
    EXPECT_EQ(model.ConsoleText(), unknown);
    Await(model.Debug(QStringLiteral("   ")));
    // Messages are appended, so the three unknown commands so far leave their text three times.
    Await(model.Debug(QStringLiteral("x")));
    Await(model.Debug(QStringLiteral("updatetray")));
    // Windows's own commands say so instead of doing nothing.
    EXPECT_EQ(model.ConsoleText(), unknown + unknown + unknown + Strings::GetString(u"NotAvailableOnLinux").value() +
                                       QStringLiteral("\r\n"));

    // Commands are recognised whatever their letter case.
    Await(model.Debug(QStringLiteral("TOAST")));
    EXPECT_EQ(toasts.size(), 1);
    // The list replaces the console text instead of being added to it, which is why running it
    // twice shows it once and the earlier messages are gone. Words after the command have no
    // effect.
    Await(model.Debug(QStringLiteral("plu")));
    Await(model.Debug(QStringLiteral("plu ignored")));
    // The list ends without a line break, so the next message has to add one before itself.
    EXPECT_EQ(model.ConsoleText(), QStringLiteral("/opt/a/liba.so\r\n/opt/b/libb.so"));
    // An unknown command after the list goes on a line of its own.
    Await(model.Debug(QStringLiteral("nosuchcommand")));
    EXPECT_EQ(model.ConsoleText(), QStringLiteral("/opt/a/liba.so\r\n/opt/b/libb.so\r\n") + unknown);

    // The loaded objects, each once: this test program and its Qt library among them.
    Await(model.Debug(QStringLiteral("asm")));
    // This list replaces the console text as well, so every line of the split is the name of a
    // loaded object.
    const QStringList objects = model.ConsoleText().split(QStringLiteral("\r\n"));
    // /proc/self/exe is a link to the running program, and resolving it gives the real path that
    // the list has to contain.
    EXPECT_TRUE(objects.contains(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()));
    EXPECT_TRUE(std::any_of(objects.begin(), objects.end(),
                            [](const QString& name) { return name.contains(u"libQt6Core.so"); }));
    // A set drops repeated names, so equal sizes mean that no object is listed twice.
    EXPECT_EQ(QSet<QString>(objects.begin(), objects.end()).size(), objects.size());

    // In the English UI the console answers in English.
    Strings::SetCulture(QLocale(QStringLiteral("en")));
    // Just the end is compared, because the message is added after the list of objects.
    Await(model.Debug(QStringLiteral("nosuchcommand")));
    EXPECT_TRUE(model.ConsoleText().endsWith(QStringLiteral("Unknown command\r\n")));
    // The culture is shared by the whole program and is handed back as it was found by the tests
    // that follow.
    Strings::SetCulture(std::nullopt);
}

// "dialog" shows the text input dialog and prints its result; an argument with a 1 shows the
// option that follows the text. "window" opens the settings page in a window of its own.
TEST(DebugPage, DialogPrintsTheResultAndWindowOpensTheSettingsWindow)
{
    struct Case {
        const char* command;
        std::optional<QString> answer;
        bool withOption;
        const char* printed;
    };
    // The result reads True when the dialog returned a text, even an empty one, and False when it
    // was canceled. The second and third cases both print an empty text and differ in that word.
    const Case cases[] = {
        {"dialog", QStringLiteral("typed"), false, "ShowTaskDialogAsync Result: True\r\nText Result: typed\r\n"},
        {"dialog 1", std::nullopt, true, "ShowTaskDialogAsync Result: False\r\nText Result: \r\n"},
        {"dialog 0", QString(), false, "ShowTaskDialogAsync Result: True\r\nText Result: \r\n"},
    };
    for (const Case& c : cases) {
        QString title;
        // Optional, so a dialog that was never shown stays distinguishable from one shown without
        // the option.
        std::optional<bool> option;
        DebugPageViewModel::Options options;
        options.ShowTextDialog = [&](QString shownTitle, QString,
                                     bool withOption) -> QCoro::Task<std::optional<QString>> {
            title = shownTitle;
            option = withOption;
            co_return c.answer;
        };
        DebugPageViewModel model(options);
        Await(model.Debug(QString::fromLatin1(c.command)));
        EXPECT_EQ(title, QStringLiteral("Window Title")) << c.command;
        EXPECT_EQ(option, c.withOption) << c.command;
        EXPECT_EQ(model.ConsoleText(), QString::fromLatin1(c.printed)) << c.command;
    }
    int windows = 0;
    DebugPageViewModel::Options options;
    options.OpenSettingsWindow = [&windows]() -> QCoro::Task<> {
        ++windows;
        co_return;
    };
    DebugPageViewModel model(options);
    // Opening the window leaves the console empty. The callback is expected to run exactly once.
    Await(model.Debug(QStringLiteral("window")));
    EXPECT_EQ(windows, 1);
    EXPECT_EQ(model.ConsoleText(), QString());
}

TEST(DebugPage, AccStartsTheFirstPluginNamedExactlyAccelerator)
{
    struct Case {
        const char* name;
        std::vector<QString> plugins;
        int started; // index of the plugin that ran "start"; -1: the command fails
    };
    // The name has to match exactly, letter case included. With two plugins of that name the
    // earlier one in the list is started, here index 1.
    const Case cases[] = {
        {"plugins not loaded", {}, -1},
        {"the accelerator switched off (not loaded)", {QStringLiteral("GameList")}, -1},
        {"the name compares with its letter case", {QStringLiteral("accelerator"), QStringLiteral("ACCELERATOR")}, -1},
        {"the first of two",
         {QStringLiteral("GameList"), QStringLiteral("Accelerator"), QStringLiteral("Accelerator")},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<int, QStringList>> runs;
        DebugPageViewModel::Options options;
        options.LoadedPlugins = [&] {
            std::vector<DebugPageViewModel::LoadedPlugin> loaded;
            for (std::size_t i = 0; i < c.plugins.size(); ++i) {
                // The index is copied into the callback, as the loop variable has moved on by the
                // time the command runs.
                loaded.push_back({c.plugins[i], QStringLiteral("/opt/lumora/lumora"),
                                  [&runs, i](QStringList arguments) -> QCoro::Task<> {
                                      runs.emplace_back(static_cast<int>(i), arguments);
                                      co_return;
                                  }});
            }
            return loaded;
        };
        DebugPageViewModel model(options);
        if (c.started < 0) {
            // Written out instead of using EXPECT_THROW, because the message is checked as well.
            // An exception of another type passes the handler and fails the test.
            try {
                Await(model.Debug(QStringLiteral("acc")));
                ADD_FAILURE() << "acc did not fail";
            } catch (const Veyra::Common::InvalidOperationException& failure) {
                EXPECT_STREQ(failure.what(), "Accelerator plugin is not enabled.");
            }
            // Plugins whose name differs in its letter case must not have been started before the
            // command failed.
            EXPECT_TRUE(runs.empty());
        } else {
            // The command ignores letter case, although the plugin name it looks for does not.
            Await(model.Debug(QStringLiteral("ACC")));
            // A single run, so the second plugin called Accelerator is left alone.
            ASSERT_EQ(runs.size(), 1u);
            EXPECT_EQ(runs[0].first, c.started);
            EXPECT_EQ(runs[0].second, QStringList{QStringLiteral("start")});
        }
    }
}

TEST(DebugPage, RequestCommandsOnlyInDeveloperBuilds)
{
    QStringList requests;
    DebugPageViewModel::Options options;
    // Both request callbacks write into one list, with a prefix for the text message, so the order
    // and the kind of the requests can be checked together.
    options.LoginOrRegister = [&requests](QString phone, QString code) -> QCoro::Task<> {
        requests.append(phone + QLatin1Char(':') + code);
        co_return;
    };
    options.SendSms = [&requests](QString phone) -> QCoro::Task<> {
        requests.append(QStringLiteral("sms:") + phone);
        co_return;
    };
    options.DeveloperBuild = false;
    {
        // The callbacks are set even here, so an empty list shows that the command held back and
        // not that there was nothing to call.
        DebugPageViewModel model(options);
        Await(model.Debug(QStringLiteral("login 1234")));
        EXPECT_TRUE(requests.isEmpty());
        // In the UI language, from the text table.
        const QString developerOnly = Strings::GetString(u"Debug_DeveloperBuildOnly").value_or(QString());
        // Without this check a missing text would be empty, and an empty text is contained in any
        // console output.
        ASSERT_FALSE(developerOnly.isEmpty());
        EXPECT_TRUE(model.ConsoleText().contains(developerOnly));
        EXPECT_EQ(model.Name(), Strings::GetString(u"Debug").value_or(QString()));
    }
    options.DeveloperBuild = true;
    DebugPageViewModel model(options);
    // Without an argument the command sends nothing, even in a developer build.
    Await(model.Debug(QStringLiteral("login")));
    EXPECT_TRUE(requests.isEmpty());
    // The argument decides which request is made: 1234 is passed as the code to LoginOrRegister,
    // while sms goes to SendSms.
    Await(model.Debug(QStringLiteral("login 1234")));
    Await(model.Debug(QStringLiteral("login sms")));
    EXPECT_TRUE(requests == (QStringList{QStringLiteral("login:1234"), QStringLiteral("sms:login")}));
}

} // namespace
