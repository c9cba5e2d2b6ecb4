// SPDX-License-Identifier: GPL-3.0-or-later
// The parts of the user-script service tests: a temporary data and cache folder with its own
// database file, real HTTP clients, a stand-in script site on 127.0.0.1, recorded toasts and a
// workshop service that answers from tables.
#pragma once

#include "plugins/accelerator/user-scripts/services/ScriptListService.h"
#include "plugins/accelerator/user-scripts/services/ScriptManager.h"
#include "plugins/accelerator/user-scripts/services/ScriptRepository.h"

#include "AwaitTask.h"
#include "LocalHttpServer.h"
#include "RecordingLogger.h"

#include "common/core/http/CurlHttpHandler.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Veyra::Zentrix::Plugins::Accelerator::Testing {

using LumoraTest::Await;
using LumoraTest::HttpTestReply;
using LumoraTest::HttpTestRequest;

// Counts the requests in flight through the clients it makes.
class CountingHandler final : public Common::DelegatingHandler
{
public:
    using DelegatingHandler::DelegatingHandler;
    QCoro::Task<Common::HttpResponsePtr> SendAsync(Common::HttpRequestPtr request, Common::HttpSendLimits limits,
                                                   Common::CancellationToken cancellation) override
    {
        // The increment yields the new value, so with two requests already running this one sees 3
        // and offers 3 as the maximum.
        const int now = ++inFlight;
        maxInFlight = std::max(maxInFlight.load(), now);
        // The count goes down in a destructor so that it also falls when the send throws; a plain
        // decrement after the await would be skipped then.
        struct Leave {
            std::atomic<int>& n;
            ~Leave() { --n; }
        } leave{inFlight};
        auto send = DelegatingHandler::SendAsync(std::move(request), std::move(limits), std::move(cancellation));
        co_return co_await std::move(send);
    }
    std::atomic<int> inFlight{0};
    // Never lowered here: two requests that overlap and a later one on its own leave it at 2,
    // while inFlight is back at 0.
    std::atomic<int> maxInFlight{0};
};

// One handler serves every client made here, so its counts cover requests across all client names
// and categories.
class TestClientFactory final : public Common::IHttpClientFactory
{
public:
    TestClientFactory()
    {
        Common::CurlHttpHandlerOptions options;
        // Requests for the local server go straight to it, even on a machine with a proxy set up.
        options.UseProxy = false;
        handler = std::make_shared<CountingHandler>(std::make_shared<Common::CurlHttpHandler>(std::move(options)));
    }
    std::shared_ptr<Common::HttpClient> CreateClient(const QString&, Common::HttpHandlerCategory) override
    {
        return std::make_shared<Common::HttpClient>(handler);
    }
    std::shared_ptr<CountingHandler> handler;
};

// Fixed answers keep the user agent and language the same on every machine, and the connection
// check passes without a network.
class TestHttpHelper final : public Common::HttpPlatformHelperService
{
public:
    QString UserAgent() const override { return QStringLiteral("LumoraTest/1.0"); }
    QString AcceptLanguage() const override { return QStringLiteral("en"); }
    bool IsConnected() const override { return true; }
};

class RecordingToast final : public Common::IToast
{
public:
    void Show(Common::ToastIcon icon, const QString& text, std::optional<int>) override
    {
        shown.emplace_back(icon, text.toStdString());
    }
    // The 0 picks the optional<int> overload, which ignores it. Both kinds of call thus end in the
    // same list, and a toast's duration leaves no trace.
    void Show(Common::ToastIcon icon, const QString& text, Common::ToastLength) override { Show(icon, text, 0); }
    std::vector<std::pair<Common::ToastIcon, std::string>> shown;
};

// A test fills infos, failWith and core before the code under test asks; the methods answer from
// them at once, without a request.
class TableWorkshop final : public IScriptWorkshopService
{
public:
    QCoro::Task<ScriptResponse<ScriptWorkshopPage>> QueryAsync(std::string, std::int32_t, std::int32_t,
                                                               Common::CancellationToken) override
    {
        co_return ScriptResponse<ScriptWorkshopPage>::Ok({});
    }
    QCoro::Task<ScriptResponse<std::vector<WebService::ScriptInfoDTO>>>
    GetInfoByIdsAsync(std::vector<Common::Guid> ids, std::string, Common::CancellationToken) override
    {
        // Noted before the failure check, so a call that is made to fail still shows which ids it
        // asked for.
        requestedIds.push_back(ids);
        if (failWith)
            co_return ScriptResponse<std::vector<WebService::ScriptInfoDTO>>::Fail(*failWith);
        // The whole table comes back whatever the ids: with two infos set, a query for one id
        // still gets both. A test that needs an exact match must set infos to suit.
        co_return ScriptResponse<std::vector<WebService::ScriptInfoDTO>>::Ok(infos);
    }
    QCoro::Task<ScriptResponse<WebService::ScriptDTO>> GMAsync(std::string) override
    {
        ++gmCalls;
        // Without a core set the answer is a failure, not an empty script; the call is counted
        // either way.
        if (!core)
            co_return ScriptResponse<WebService::ScriptDTO>::Fail("none");
        co_return ScriptResponse<WebService::ScriptDTO>::Ok(*core);
    }
    std::vector<WebService::ScriptInfoDTO> infos;
    std::optional<std::string> failWith;
    std::optional<WebService::ScriptDTO> core;
    std::vector<std::vector<Common::Guid>> requestedIds;
    int gmCalls = 0;
};

class ScriptServiceTest : public ::testing::Test
{
protected:
    // The order matters: the database directory is set before the repository and the manager are
    // made, so that they start on this test's own folder. A failed assertion here skips the test
    // body, but TearDown still runs.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        Common::Repository<>::ResetConnectionsForTesting();
        Common::Repository<>::SetDataBaseDirectory(dir.filePath(QStringLiteral("db")));
        QDir().mkpath(dir.filePath(QStringLiteral("db")));
        repository = std::make_shared<Repositories::ScriptRepository>();
        manager = MakeManager(true);
        sites.GreasyForkDomain = "127.0.0.1";
        sites.GreasyForkBaseUrl = server.Base().toStdString();
        // The current sites are shared by the whole process, so TearDown has to put the defaults
        // back, or a later test would look for scripts at a server that is gone.
        ScriptSites::SetCurrent(sites);
    }
    void TearDown() override
    {
        ScriptSites::SetCurrent({});
        Common::Repository<>::ResetConnectionsForTesting();
    }

    // Each call makes a new manager over the same folders, repository, clients, toasts, logs and
    // workshop. A test can therefore open a second one on what the first left behind, or one with
    // the plain-HTTP option off.
    std::shared_ptr<ScriptManager> MakeManager(bool allowPlainHttp)
    {
        ScriptManagerOptions options;
        options.DataDirectory = dir.filePath(QStringLiteral("data"));
        options.CacheDirectory = dir.filePath(QStringLiteral("cache"));
        options.AllowPlainHttpForTesting = allowPlainHttp;
        return std::make_shared<ScriptManager>(options, repository, clients, std::make_shared<TestHttpHelper>(), toast,
                                               logs.CreateLogger(QStringLiteral("ScriptManager")), workshop);
    }

    std::string Url(const char* path) const { return server.Base().toStdString() + path; }
    void Serve(const QByteArray& path, std::string body, int status = 200)
    {
        // The handler owns its body, since it runs after Serve has returned. It copies the body
        // into each reply, so a path can be fetched repeatedly.
        server.On(path, [body = std::move(body), status](const HttpTestRequest&) {
            HttpTestReply reply;
            reply.status = status;
            reply.reason = status == 200 ? "OK" : "Error";
            reply.body = QByteArray::fromStdString(body);
            return reply;
        });
    }
    // A file that cannot be opened gives a marker instead of an empty string, so a comparison
    // tells it from a file that is there but empty.
    static std::string ReadFile(const QString& path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return "<missing>";
        return file.readAll().toStdString();
    }
    // Builds a small script whose last line shows its name and version: "A" and "1.0" end in
    // console.log('A 1.0'), so two versions differ in their code too. The closing marker follows
    // extra directly, so extra must be whole comment lines, each with its own newline, as in "//
    // @grant none\n".
    static std::string Header(const std::string& name, const std::string& version, const std::string& extra = {})
    {
        return "// ==UserScript==\n// @name " + name + "\n// @version " + version + "\n" + extra +
               "// ==/UserScript==\nconsole.log('" + name + " " + version + "');\n";
    }

    // Members are destroyed from the last to the first, so the fixture lets go of its manager
    // before the logs its logger points into, and the folder is removed last. Keep dir first and
    // manager last.
    QTemporaryDir dir;
    LumoraTest::LocalHttpServer server;
    ScriptSites sites;
    LumoraTest::RecordingLoggerFactory logs;
    std::shared_ptr<Repositories::ScriptRepository> repository;
    std::shared_ptr<TestClientFactory> clients = std::make_shared<TestClientFactory>();
    std::shared_ptr<RecordingToast> toast = std::make_shared<RecordingToast>();
    std::shared_ptr<TableWorkshop> workshop = std::make_shared<TableWorkshop>();
    std::shared_ptr<ScriptManager> manager;
};

} // namespace Veyra::Zentrix::Plugins::Accelerator::Testing
