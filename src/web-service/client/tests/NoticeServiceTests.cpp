// SPDX-License-Identifier: GPL-3.0-or-later
// The notice service against a stand-in web service: what counts as unread, the one pop-up per
// notice, marking as read, a failed fetch after a good one, and which links open.
#include "web-service/client/NoticeService.h"

#include "web-service/client/DisplayText.h"

#include "AwaitTask.h"
#include "LocalHttpServer.h"
#include "RecordingLogger.h"
#include "StandInService.h"

#include <QAbstractItemModelTester>

#include <gtest/gtest.h>

using namespace Veyra::Common;
using namespace Veyra::Zentrix::WebService;
using LumoraTest::LocalHttpServer;
using LumoraTest::Reply;

namespace {

// Builds one notice whose content is derived from its title, so Notice("small", ...) carries "text
// of small" and a test can tell which notice a row came from. The default link is a plain https
// address; the tests about links pass their own.
OfficialMessageItemDTO Notice(const char* title, DateTimeOffset pushed, const char* link = "https://example.org/n")
{
    OfficialMessageItemDTO notice;
    notice.Title = title;
    notice.Content = std::string("text of ") + title;
    notice.MessageLink = link;
    notice.PushTime = pushed;
    return notice;
}

// A moment in December 2026 at an offset of one hour. At(20) is 12:00 at +01:00 and so 11:00 UTC,
// which is how the first test can write the same instant a second time with a zero offset.
DateTimeOffset At(int day, int hour = 12)
{
    return DateTimeOffset(2026, 12, day, hour, 0, 0, TimeSpan::FromHours(1));
}

// Wires the service's callbacks to plain members. A test sets lastLook, popups and the served
// page, awaits GetNewsAsync, and then reads what the callbacks recorded. Members are destroyed in
// reverse order, so the service goes before the client it borrows as a raw pointer, and the client
// before the server it talks to.
class NoticeServiceTest : public ::testing::Test
{
protected:
    NoticeServiceTest()
    {
        client = LumoraTest::StandInClient(server, logs, std::make_shared<LumoraTest::FakeHttpPlatform>(),
                                           std::make_shared<LumoraTest::MemoryUserManager>());
        NoticeService::Options options;
        // The callbacks read the members when they are called, not when they are made, so a test
        // may change lastLook or popups after construction and the next fetch sees the new value.
        options.Client = [this] { return client.get(); };
        options.LastLook = [this] { return lastLook; };
        options.SetLastLook = [this](const DateTimeOffset& value) { lastLook = value; };
        options.PopupEnabled = [this] { return popups; };
        options.ShowNotification = [this](const QString& title, const QString&) {
            shown.push_back(title.toStdString());
        };
        options.Track = [this](const QString& name) { tracked.push_back(name.toStdString()); };
        options.OpenBrowser = [this](const QUrl& url) { opened.push_back(url); };
        options.ShowWarning = [this](const QString& text) { warnings.push_back(text.toStdString()); };
        // The clock stands still at a moment later than the push times used in these tests, so
        // marking as read covers each notice that was served.
        options.Now = [] { return At(28); };
        service = std::make_unique<NoticeService>(std::move(options));
    }

    // Registers the answer for the message path. A second call puts a new page in place of the old
    // one, which is how a test plays news arriving between two fetches.
    void Serve(std::vector<OfficialMessageItemDTO> items)
    {
        PagedModel<OfficialMessageItemDTO> page;
        page.DataSource = std::move(items);
        // The total is counted from the page because items has already been moved from at this
        // point.
        page.Total = static_cast<std::int32_t>(page.DataSource.size());
        // The page is captured by value: the handler runs later, during the fetch, when the local
        // variable is gone.
        server.On("/basic/officialmessage/message", [page](const LumoraTest::HttpTestRequest& request) {
            return LumoraTest::CompactReply(request, ApiRsp<PagedModel<OfficialMessageItemDTO>>(page));
        });
    }

    // Reads the titles through the model's role, top row first, so the tests compare the content
    // and the order that a view would get.
    std::vector<std::string> Titles() const
    {
        std::vector<std::string> titles;
        for (int row = 0; row < service->Notices().rowCount(); ++row) {
            titles.push_back(service->Notices().index(row).data(NoticeListModel::TitleRole).toString().toStdString());
        }
        return titles;
    }

    LocalHttpServer server;
    LumoraTest::RecordingLoggerFactory logs;
    std::unique_ptr<MicroServiceClient> client;
    std::unique_ptr<NoticeService> service;
    DateTimeOffset lastLook = DateTimeOffset::MinValue();
    bool popups = true;
    std::vector<std::string> shown;
    std::vector<std::string> tracked;
    std::vector<std::string> warnings;
    std::vector<QUrl> opened;
};

TEST_F(NoticeServiceTest, FetchAsksForPageOneOfTheNewsAndCountsNoticesNewerThanTheLastLook)
{
    // The tester has to exist before the fetch, since it checks the model's signals while the rows
    // change. In fatal mode an inconsistent change aborts the run instead of only logging it.
    QAbstractItemModelTester tester(service->NoticesModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    lastLook = At(20);
    Serve({Notice("newest", At(25)), Notice("same instant", DateTimeOffset(2026, 12, 20, 11, 0, 0, TimeSpan())),
           Notice("old", At(10))});

    LumoraTest::Await(service->GetNewsAsync());

    // A hard assertion, because the next check takes the last element of the request list and that
    // list must not be empty.
    ASSERT_EQ(server.Hits("/basic/officialmessage/message"), 1);
    // The whole target is compared as one string, so the order of the query parameters is pinned
    // along with their values.
    EXPECT_EQ(server.Requests().back().target,
              "/basic/officialmessage/message?clientPlatform=32&messageType=3&current=1&pageSize=10");
    EXPECT_EQ(Titles(), (std::vector<std::string>{"newest", "same instant", "old"}));
    // A push time equal to the last look (another offset, same instant) is not new.
    EXPECT_EQ(service->UnreadNotificationsCount(), 1);
    const NoticeListModel& model = service->Notices();
    EXPECT_TRUE(model.index(0).data(NoticeListModel::UnreadRole).toBool());
    EXPECT_FALSE(model.index(1).data(NoticeListModel::UnreadRole).toBool());
    EXPECT_EQ(model.index(0).data(NoticeListModel::PushTimeRole).toString().toStdString(), "2026-12-25");
    // The pop-up announces the newest unread notice and does not count as the user's look.
    EXPECT_EQ(shown, (std::vector<std::string>{"newest"}));
    EXPECT_EQ(lastLook, At(20));
}

TEST_F(NoticeServiceTest, EachNoticeIsAnnouncedOnceAndStaysUnreadUntilTheUserLooks)
{
    // The last look starts at the smallest possible time, so both notices count as unread. Two
    // fetches of the same page still give a single pop-up, for "first"; "second" is unread too but
    // is not announced, not even by the second fetch.
    Serve({Notice("first", At(25)), Notice("second", At(24))});
    LumoraTest::Await(service->GetNewsAsync());
    EXPECT_EQ(service->UnreadNotificationsCount(), 2);
    LumoraTest::Await(service->GetNewsAsync());
    EXPECT_EQ(shown, (std::vector<std::string>{"first"}));
    EXPECT_EQ(service->UnreadNotificationsCount(), 2);

    // "third" is new and is announced, while "first" is served again and stays quiet although it
    // is still unread.
    Serve({Notice("third", At(27)), Notice("first", At(25))});
    LumoraTest::Await(service->GetNewsAsync());
    EXPECT_EQ(shown, (std::vector<std::string>{"first", "third"}));

    // The stored look is the service's clock, At(28), not the push time of the newest notice,
    // At(27).
    service->MarkNotificationsHasRead();
    EXPECT_EQ(tracked, (std::vector<std::string>{"MarkNotificationsHasRead"}));
    EXPECT_EQ(lastLook, At(28));
    EXPECT_EQ(service->UnreadNotificationsCount(), 0);
}

TEST_F(NoticeServiceTest, WithoutPopUpsNothingIsShownAndTheLastLookStays)
{
    popups = false;
    Serve({Notice("first", At(25))});
    // The unread count does not depend on the pop-up setting; only the notification callback is
    // held back.
    LumoraTest::Await(service->GetNewsAsync());
    EXPECT_EQ(service->UnreadNotificationsCount(), 1);
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(lastLook, DateTimeOffset::MinValue());
}

TEST_F(NoticeServiceTest, MarkingWithNoNoticesStillStoresTheLookAndTracksIt)
{
    // No fetch has run yet. The look is stored and tracked all the same, so neither step may hang
    // on there being rows in the list.
    service->MarkNotificationsHasRead();
    EXPECT_EQ(lastLook, At(28));
    EXPECT_EQ(tracked.size(), 1u);
    EXPECT_EQ(service->Count(), 0);
}

TEST_F(NoticeServiceTest, AFailedFetchKeepsTheNoticesOfTheLastGoodOne)
{
    Serve({Notice("kept", At(25))});
    LumoraTest::Await(service->GetNewsAsync());
    // Replaces the good answer with a server error. The second fetch must leave both the rows and
    // their unread state alone, where clearing the list before the answer is known would lose
    // them.
    server.On("/basic/officialmessage/message",
              [](const LumoraTest::HttpTestRequest&) { return Reply(500, "text/plain", "down"); });
    LumoraTest::Await(service->GetNewsAsync());
    EXPECT_EQ(Titles(), (std::vector<std::string>{"kept"}));
    EXPECT_EQ(service->UnreadNotificationsCount(), 1);
}

TEST_F(NoticeServiceTest, AnOversizedNoticeReachesTheListCutWithAMark)
{
    // Megabytes of text in one notice (the service may send far more, compressed): the list holds
    // the start of each text, cut between two characters, and an oversized link is no link.
    OfficialMessageItemDTO huge = Notice("big", At(25));
    huge.Title = std::string(3 * 1024 * 1024, 't');
    std::string content;
    while (content.size() < 4 * 1024 * 1024) {
        // Each piece is 19 bytes: two characters of three bytes and 13 bytes of ASCII. A cut at a
        // fixed byte position can therefore fall inside a character, which the title of plain
        // ASCII cannot show.
        content += "\xE7\xBB\xB4\xE6\x8A\xA4 maintenance "; // 维护
    }
    huge.Content = content;
    // The scheme and host are acceptable and the length is 20 bytes over the limit, so only the
    // size can be the reason that this link does not open.
    huge.MessageLink = "https://example.org/" + std::string(MaxDisplayTextBytes, 'x');
    Serve({huge, Notice("small", At(24))});
    LumoraTest::Await(service->GetNewsAsync());

    const NoticeListModel& model = service->Notices();
    ASSERT_EQ(model.rowCount(), 2);
    const QString mark = QString::fromUtf8("\xE2\x80\xA6");
    for (const int role : {int(NoticeListModel::TitleRole), int(NoticeListModel::ContentRole)}) {
        const QByteArray shown = model.index(0).data(role).toString().toUtf8();
        EXPECT_LE(static_cast<std::size_t>(shown.size()), MaxDisplayTextBytes);
        // The mark takes three bytes and stepping back to a character boundary costs at most two
        // more, so a text cut as late as possible stays within five bytes of the limit. Without
        // this lower bound a far too short text would pass.
        EXPECT_GT(static_cast<std::size_t>(shown.size()), MaxDisplayTextBytes - 8);
        EXPECT_TRUE(QString::fromUtf8(shown).endsWith(mark));
        EXPECT_FALSE(QString::fromUtf8(shown).contains(QChar::ReplacementCharacter));
    }
    const QString start = model.index(0).data(NoticeListModel::ContentRole).toString();
    // Chopping one UTF-16 unit removes the mark, and what is left must be an exact prefix of the
    // text that was sent.
    EXPECT_TRUE(QString::fromStdString(content).startsWith(start.chopped(1)));
    service->openNotice(0);
    EXPECT_TRUE(opened.empty());
    // What fits stays as it was.
    EXPECT_EQ(model.index(1).data(NoticeListModel::ContentRole).toString(), QStringLiteral("text of small"));
}

TEST_F(NoticeServiceTest, OfAnAnswerOfThousandsThePageAskedForIsKept)
{
    // Asked for ten, sent 20,000: the list holds the first ten, and only they count.
    std::vector<OfficialMessageItemDTO> many;
    for (int n = 0; n < 20'000; ++n) {
        // The notices share one push time, so the last title, "notice 9", also shows that the
        // order of the answer is kept among equal times.
        many.push_back(Notice(("notice " + std::to_string(n)).c_str(), At(25)));
    }
    Serve(std::move(many));
    LumoraTest::Await(service->GetNewsAsync());
    ASSERT_EQ(service->Count(), 10);
    EXPECT_EQ(Titles().back(), "notice 9");
    EXPECT_EQ(service->UnreadNotificationsCount(), 10);
}

TEST_F(NoticeServiceTest, OnlyHttpAndHttpsLinksOpen)
{
    // One usable link, then three that must not open: a local file, an empty text and a script.
    Serve({Notice("web", At(25), "https://example.org/a"), Notice("file", At(24), "file:///etc/passwd"),
           Notice("none", At(23), ""), Notice("script", At(22), "javascript:alert(1)")});
    LumoraTest::Await(service->GetNewsAsync());
    for (int row = 0; row < 4; ++row) {
        service->openNotice(row);
    }
    // Row 7 does not exist in a list of four. Five calls in all give one opened link and three
    // warnings, so one of them passes without either.
    service->openNotice(7);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl(QStringLiteral("https://example.org/a")));
    EXPECT_EQ(warnings.size(), 3u);
}

TEST_F(NoticeServiceTest, WithoutAClientTheRefreshDoesNothingAndTheTimerRunsEveryTwoHours)
{
    // The options stay at their defaults, so there is no client to ask. The fetch must still
    // complete, and the refresh timer must be running although no fetch has succeeded.
    NoticeService::Options options;
    NoticeService lonely(std::move(options));
    LumoraTest::Await(lonely.GetNewsAsync());
    EXPECT_EQ(lonely.Count(), 0);
    EXPECT_TRUE(lonely.RefreshTimer().isActive());
    EXPECT_EQ(lonely.RefreshTimer().intervalAsDuration(), std::chrono::hours(2));
    // The fixture's own service was also constructed in this test, so the empty request list shows
    // that construction alone sends nothing.
    EXPECT_EQ(server.Requests().size(), 0u);
}

} // namespace
