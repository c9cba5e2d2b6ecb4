// SPDX-License-Identifier: GPL-3.0-or-later
// The cloud recovery page with a scripted cloud backup.
#include "plugins/authenticator/viewmodels/AuthenticatorRecoverPageViewModel.h"

#include "PageFixture.h"

namespace {

using namespace PageTest;
using Veyra::Common::Guid;

struct RecoveringBackup final : IAuthenticatorCloudBackup {
    std::vector<WS::UserAuthenticatorDeleteBackupResponse> deleted;
    std::vector<WS::UserAuthenticatorDeleteBackupRecoverRequest> requests;
    QCoro::Task<CloudList> GetAuthenticators() override { co_return CloudList(WS::ApiRspCode::OK); }
    QCoro::Task<PushResult> SyncAuthenticatorsToCloud(WS::UserAuthenticatorPushRequest) override
    {
        co_return PushResult(WS::ApiRspCode::OK);
    }
    QCoro::Task<DeletedList> GetAuthenticatorDeleteBackups() override
    {
        co_return DeletedList(WS::NullableContent<decltype(deleted)>(deleted));
    }
    QCoro::Task<WS::ApiRsp<>>
    RecoverAuthenticatorsFromDeleteBackups(WS::UserAuthenticatorDeleteBackupRecoverRequest request) override
    {
        requests.push_back(std::move(request));
        co_return WS::ApiRsp<>(WS::ApiRspCode::OK);
    }
};

WS::UserAuthenticatorDeleteBackupResponse Deleted(std::string name, bool recovered)
{
    WS::UserAuthenticatorDeleteBackupResponse record;
    record.Id = Guid::NewGuid();
    record.Name = std::move(name);
    record.IsRecovered = recovered;
    return record;
}

TEST(AuthenticatorRecovery, ListsTheUnrecoveredAndRestoresTheTickedOnes)
{
    auto cloud = std::make_shared<RecoveringBackup>();
    cloud->deleted = {Deleted("a", false), Deleted("done", true), Deleted("b", false), Deleted("c", false)};
    auto prompts = std::make_shared<ScriptedPrompts>();
    AuthenticatorRecoverPageViewModel page(cloud, prompts, QStringLiteral("blue"));
    EXPECT_TRUE(page.IsLoading());
    Await(page.InitializeAsync());
    EXPECT_FALSE(page.IsLoading());
    ASSERT_EQ(page.Entries().size(), 3u);

    Await(page.RecoverAsync());
    EXPECT_TRUE(cloud->requests.empty()) << "nothing ticked, nothing sent";

    page.setSelected(0, true);
    page.setSelected(2, true);
    Await(page.RecoverAsync());
    ASSERT_EQ(cloud->requests.size(), 1u);
    EXPECT_EQ(*cloud->requests[0].Id, (std::vector<Guid>{cloud->deleted[0].Id, cloud->deleted[3].Id}));
    EXPECT_EQ(cloud->requests[0].Answer, std::optional<std::string>("blue"));
    ASSERT_EQ(page.Entries().size(), 1u);
    EXPECT_EQ(page.Entries()[0].Name, QStringLiteral("b"));
    EXPECT_EQ(prompts->successes.size(), 1u);
}

} // namespace
