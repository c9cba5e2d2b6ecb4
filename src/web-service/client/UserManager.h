// SPDX-License-Identifier: GPL-3.0-or-later
// The store of the web service's signed-in user: the current user record (id, token pairs,
// phone number) in the secure storage under "KEY_CURRENT_LOGIN_USER", and the user's profile in
// the user table "D5428AED" of the application database with the nickname and the whole profile
// protected by the security service (embedded key, then the local user's protection). Both are
// cached after the first read.
//
// Threads: any coroutine may call; the caches are guarded, and a read that crossed an await while
// the user was written or signed out never puts its older result back into the cache. Failures
// of the table and of writes to the secure storage reach the caller; a failing read of the
// current user is logged and reads as nobody (without marking the user as absent).
#pragma once

#include "web-service/client/IUserManager.h"

#include "common/base/system/Guid.h"
#include "common/core/common/ILogger.h"
#include "common/core/repositories/IEntity.h"
#include "common/core/repositories/IRepository.h"
#include "common/core/repositories/ISecureStorage.h"
#include "common/core/security/ISecurityService.h"
#include "common/core/sqlite/Repository.h"
#include "common/core/sqlite/SQLiteTable.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <tuple>
#include <vector>

namespace Veyra::Zentrix::WebService {

// One profile of the user table.
struct UserEntity : Common::IEntity<Common::Guid> {
    Common::Guid Id;
    // The nickname in UTF-8, protected.
    QByteArray NickName = QByteArray("", 0);
    std::optional<Common::Guid> Avatar;
    // The whole profile in MessagePack, protected.
    std::optional<QByteArray> UserInfo;

    static constexpr std::string_view SQLiteTableName = "D5428AED";
    static constexpr auto SQLiteColumns = std::make_tuple(
        Common::SQLiteColumn("Id", &UserEntity::Id, Common::SQLitePrimaryKey, Common::SQLiteNotNull),
        Common::SQLiteColumn("NickName", &UserEntity::NickName, Common::SQLiteNotNull),
        Common::SQLiteColumn("Avatar", &UserEntity::Avatar), Common::SQLiteColumn("UserInfo", &UserEntity::UserInfo));
};

class UserRepository final : public Common::Repository<UserEntity, Common::Guid>
{
};

class UserManager final : public IUserManager
{
public:
    static constexpr const char* CurrentUserKey = "KEY_CURRENT_LOGIN_USER";

    UserManager(std::shared_ptr<Common::ILoggerFactory> loggerFactory, std::shared_ptr<Common::ISecureStorage> storage,
                std::shared_ptr<Common::IRepository<UserEntity, Common::Guid>> users,
                std::shared_ptr<Common::ISecurityService> security);

    QCoro::Task<std::optional<CurrentUser>> GetCurrentUserAsync(bool copy = false) override;
    QCoro::Task<void> SetCurrentUserAsync(std::optional<CurrentUser> user) override;
    QCoro::Task<std::optional<IdentityUserInfoDTO>> GetCurrentUserInfoAsync() override;
    QCoro::Task<void> SetCurrentUserInfoAsync(std::optional<IdentityUserInfoDTO> info, bool updateToDataBase) override;
    QCoro::Task<std::optional<Common::JWTEntity>> GetAuthTokenAsync() override;
    QCoro::Task<std::optional<Common::JWTEntity>> GetShopAuthTokenAsync();
    // Forgets the profile and the current user (the key then holds a nil value) and tells every
    // OnSignOut subscriber, on the calling thread. The user table keeps the row.
    QCoro::Task<void> SignOutAsync() override;

    // Called after every sign-out; returns a number for RemoveOnSignOut.
    int AddOnSignOut(std::function<void()> handler);
    void RemoveOnSignOut(int id);

    // Writes the profile into the user table (the whole profile with it).
    QCoro::Task<void> InsertOrUpdateAsync(IdentityUserInfoDTO info);
    // The profile of this id from the user table, or nothing.
    QCoro::Task<std::optional<IdentityUserInfoDTO>> GetUserInfoByIdAsync(Common::Guid id);

private:
    // The stored profile when it opens and matches its row's columns; otherwise the profile
    // made of the columns (id, nickname, avatar).
    QCoro::Task<IdentityUserInfoDTO> BindingUserInfoAsync(UserEntity row);
    QCoro::Task<IdentityUserInfoDTO> BindingUserAsync(const UserEntity& row);
    bool VerifyUserInfo(const UserEntity& row, const QString& nickName, const IdentityUserInfoDTO& info) const;

    std::shared_ptr<Common::ILogger> logger_;
    std::shared_ptr<Common::ISecureStorage> storage_;
    std::shared_ptr<Common::IRepository<UserEntity, Common::Guid>> users_;
    std::shared_ptr<Common::ISecurityService> security_;

    std::mutex mutex_;
    // Counts writes of the current user; a read keeps its result only when none came between.
    std::uint64_t generation_ = 0;
    std::optional<CurrentUser> currentUser_;
    bool knownAbsent_ = false;
    std::uint64_t infoGeneration_ = 0;
    std::optional<IdentityUserInfoDTO> info_;
    int nextHandler_ = 0;
    std::vector<std::pair<int, std::function<void()>>> onSignOut_;
};

} // namespace Veyra::Zentrix::WebService
