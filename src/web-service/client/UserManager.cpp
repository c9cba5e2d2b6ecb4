// SPDX-License-Identifier: GPL-3.0-or-later
#include "web-service/client/UserManager.h"

#include "web-service/client/DisplayText.h"

#include "common/base/serialization/MessagePackSerializer.h"
#include "common/base/system/Exceptions.h"
#include "common/core/security/EncryptionMode.h"
#include "web-service/models/ApiMessagePack.h"

#include <algorithm>
#include <span>

namespace Veyra::Zentrix::WebService {

namespace {

// Keeps the signed-in user and that user's profile in memory, in front of the secure storage and
// the user table. One mutex guards the caches and the sign-out handlers and is released before
// each co_await, so state can change while a read or write is under way. Two generation counters,
// one for the user and one for the profile, detect this: a task notes the number before it waits
// and fills the cache only if the number is unchanged. Profiles pass through the security service
// on their way to and from the table, and are checked against their row when read.
constexpr Common::EncryptionMode ProfileProtection = Common::EncryptionMode::EmbeddedAesWithLocal;

QByteArray UserManagerBytes(const std::vector<std::byte>& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

std::span<const std::byte> UserManagerSpan(const QByteArray& bytes)
{
    return std::span(reinterpret_cast<const std::byte*>(bytes.constData()), static_cast<std::size_t>(bytes.size()));
}

} // namespace

UserManager::UserManager(std::shared_ptr<Common::ILoggerFactory> loggerFactory,
                         std::shared_ptr<Common::ISecureStorage> storage,
                         std::shared_ptr<Common::IRepository<UserEntity, Common::Guid>> users,
                         std::shared_ptr<Common::ISecurityService> security)
    : logger_(loggerFactory ? loggerFactory->CreateLogger(QStringLiteral("UserManager")) : nullptr),
      storage_(std::move(storage)), users_(std::move(users)), security_(std::move(security))
{
    // Names the first one missing in this order. A factory that returns no logger is reported as
    // "loggerFactory" too.
    if (!logger_ || !storage_ || !users_ || !security_) {
        throw Common::ArgumentNullException(!logger_    ? "loggerFactory"
                                            : !storage_ ? "storage"
                                            : !users_   ? "userRepository"
                                                        : "securityService");
    }
}

// Reads the storage only while the cache knows neither a user nor that there is none. Callers that
// arrive together may each read it; the generation check decides whose result is kept.
QCoro::Task<std::optional<CurrentUser>> UserManager::GetCurrentUserAsync(bool copy)
{
    std::uint64_t generation = 0;
    bool load = false;
    {
        std::lock_guard lock(mutex_);
        load = !currentUser_ && !knownAbsent_;
        generation = generation_;
    }
    if (load) {
        std::optional<CurrentUser> read;
        bool ok = false;
        try {
            const std::optional<QByteArray> bytes =
                co_await storage_->GetBytesAsync(QString::fromLatin1(CurrentUserKey));
            if (bytes && !bytes->isEmpty()) {
                read = Common::MessagePackSerializer::Deserialize<std::optional<CurrentUser>>(
                    UserManagerSpan(*bytes), ApiMessagePack::Options());
            }
            // Tells "nothing stored" from "reading failed". Empty or null data is remembered in
            // knownAbsent_, while after an exception the cache stays as it was, so the next call
            // reads again.
            ok = true;
        } catch (...) {
            logger_->Log(Common::LogLevel::Error, {}, std::current_exception(), QStringLiteral("GetCurrentUserAsync"),
                         {});
        }
        if (ok) {
            std::lock_guard lock(mutex_);
            // A write or a sign-out while the storage was read has the newer value.
            if (generation == generation_) {
                currentUser_ = read;
                knownAbsent_ = !read;
            }
        }
    }
    // A copy in a local: the task's return moves from what it is given, and must never move
    // out of the cache.
    std::optional<CurrentUser> result;
    {
        std::lock_guard lock(mutex_);
        result = copy ? (currentUser_ ? currentUser_->Clone() : std::nullopt) : currentUser_;
    }
    co_return result;
}

// Serializes before the generation is raised, so a user that cannot be serialized changes nothing.
// Signing out stores a serialized null and does not remove the entry.
QCoro::Task<void> UserManager::SetCurrentUserAsync(std::optional<CurrentUser> user)
{
    const QByteArray bytes =
        UserManagerBytes(Common::MessagePackSerializer::Serialize(user, ApiMessagePack::Options()));
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(mutex_);
        // Raised before the storage is written, so a read already running in GetCurrentUserAsync
        // drops its older result.
        generation = ++generation_;
    }
    co_await storage_->SetAsync(QString::fromLatin1(CurrentUserKey), bytes);
    std::lock_guard lock(mutex_);
    // Of two writes that overlap, the one that started last is kept in the cache as well.
    if (generation == generation_) {
        knownAbsent_ = !user;
        currentUser_ = std::move(user);
    }
}

// Answers from memory when the profile is cached or nobody is signed in; otherwise it finds the
// user first and then the row by UserId.
QCoro::Task<std::optional<IdentityUserInfoDTO>> UserManager::GetCurrentUserInfoAsync()
{
    std::uint64_t infoGeneration = 0;
    {
        std::optional<IdentityUserInfoDTO> cached;
        bool known = false;
        {
            std::lock_guard lock(mutex_);
            known = info_ || knownAbsent_;
            cached = info_;
            infoGeneration = infoGeneration_;
        }
        if (known) {
            co_return cached;
        }
    }
    const std::optional<CurrentUser> user = co_await GetCurrentUserAsync(true);
    if (!user) {
        co_return std::nullopt;
    }
    std::optional<IdentityUserInfoDTO> info = co_await GetUserInfoByIdAsync(user->UserId);
    std::lock_guard lock(mutex_);
    // A profile set or cleared during the lookup wins over the one just read. A user without a row
    // gives null, which is not remembered, so the next call asks the table again.
    if (infoGeneration == infoGeneration_) {
        info_ = info;
    }
    co_return info;
}

// The cache changes at once, before the table is written. A null profile clears only the cache;
// the stored row stays, whatever updateToDataBase says.
QCoro::Task<void> UserManager::SetCurrentUserInfoAsync(std::optional<IdentityUserInfoDTO> info, bool updateToDataBase)
{
    {
        std::lock_guard lock(mutex_);
        ++infoGeneration_;
        info_ = info;
    }
    if (updateToDataBase && info) {
        co_await InsertOrUpdateAsync(*info);
    }
}

// Null both when nobody is signed in and when the user has no token.
QCoro::Task<std::optional<Common::JWTEntity>> UserManager::GetAuthTokenAsync()
{
    const std::optional<CurrentUser> user = co_await GetCurrentUserAsync(false);
    co_return user ? user->AuthToken : std::nullopt;
}

QCoro::Task<std::optional<Common::JWTEntity>> UserManager::GetShopAuthTokenAsync()
{
    const std::optional<CurrentUser> user = co_await GetCurrentUserAsync(false);
    co_return user ? user->ShopAuthToken : std::nullopt;
}

// Order matters: the cached profile goes first, then the stored user, and the handlers run last,
// when the user is already gone. If storing fails, the exception leaves here and no handler is
// called.
QCoro::Task<void> UserManager::SignOutAsync()
{
    {
        std::lock_guard lock(mutex_);
        // Keeps a profile lookup that began earlier from putting the old profile back into the
        // cache.
        ++infoGeneration_;
        info_.reset();
    }
    co_await SetCurrentUserAsync(std::nullopt);
    std::vector<std::function<void()>> handlers;
    {
        std::lock_guard lock(mutex_);
        for (const auto& entry : onSignOut_) {
            handlers.push_back(entry.second);
        }
    }
    // Called from a copy and without the mutex, so a handler may use this class, even to remove
    // itself. One removed after the copy was made still runs this time.
    for (const std::function<void()>& handler : handlers) {
        handler();
    }
}

// The returned number is what RemoveOnSignOut expects; an unknown number removes nothing there.
int UserManager::AddOnSignOut(std::function<void()> handler)
{
    std::lock_guard lock(mutex_);
    onSignOut_.emplace_back(++nextHandler_, std::move(handler));
    return nextHandler_;
}

void UserManager::RemoveOnSignOut(int id)
{
    std::lock_guard lock(mutex_);
    std::erase_if(onSignOut_, [id](const auto& entry) { return entry.first == id; });
}

// Stores the nickname and avatar twice, in their own columns and inside the packed profile.
// VerifyUserInfo later compares the two, so they must be written together from the same info.
QCoro::Task<void> UserManager::InsertOrUpdateAsync(IdentityUserInfoDTO info)
{
    UserEntity row;
    row.Id = info.Id;
    const std::optional<QByteArray> nick =
        co_await security_->E(QString::fromStdString(info.NickName.value_or(std::string())), ProfileProtection);
    // QByteArray("", 0) is empty but not null, unlike a default-constructed one.
    row.NickName = nick.value_or(QByteArray("", 0));
    row.Avatar = info.Avatar;
    const QByteArray packed =
        UserManagerBytes(Common::MessagePackSerializer::Serialize(info, ApiMessagePack::Options()));
    row.UserInfo = co_await security_->EB(packed, ProfileProtection);
    co_await users_->InsertOrUpdateAsync(row);
}

QCoro::Task<std::optional<IdentityUserInfoDTO>> UserManager::GetUserInfoByIdAsync(Common::Guid id)
{
    const std::optional<UserEntity> row = co_await users_->FindAsync(id);
    if (!row) {
        co_return std::nullopt;
    }
    co_return co_await BindingUserInfoAsync(*row);
}

// Prefers the packed profile. If it is missing, unreadable or does not match its row, the failure
// is logged where there is one and the reduced profile of BindingUserAsync is returned, so a
// damaged record does not fail the call by itself.
QCoro::Task<IdentityUserInfoDTO> UserManager::BindingUserInfoAsync(UserEntity row)
{
    if (row.UserInfo && !row.UserInfo->isEmpty()) {
        std::exception_ptr failure;
        std::optional<IdentityUserInfoDTO> verified;
        try {
            const std::optional<QByteArray> plain = co_await security_->DB(row.UserInfo);
            const QString nickName = (co_await security_->D(row.NickName)).value_or(QString());
            if (plain) {
                std::optional<IdentityUserInfoDTO> info =
                    Common::MessagePackSerializer::Deserialize<std::optional<IdentityUserInfoDTO>>(
                        UserManagerSpan(*plain), ApiMessagePack::Options());
                // Compares the texts as stored, before BoundRecordTexts can alter them; the other
                // way round, a shortened nickname could differ from its column.
                if (info && VerifyUserInfo(row, nickName, *info)) {
                    // A profile stored before its answers were bounded reaches the views bounded
                    // too.
                    BoundRecordTexts(*info);
                    verified = std::move(info);
                }
            }
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            logger_->Log(Common::LogLevel::Error, {}, failure,
                         QStringLiteral("BindingUserInfo Serializable & Verify Fail."), {});
        }
        if (verified) {
            co_return *verified;
        }
    }
    co_return co_await BindingUserAsync(row);
}

// Fills only the id, nickname and avatar; the other fields keep their defaults. The row is taken
// by reference, which holds because the caller owns it and awaits this task.
QCoro::Task<IdentityUserInfoDTO> UserManager::BindingUserAsync(const UserEntity& row)
{
    IdentityUserInfoDTO info;
    info.Id = row.Id;
    info.NickName = (co_await security_->D(row.NickName)).value_or(QString()).toStdString();
    BoundDisplayText(info.NickName);
    info.Avatar = row.Avatar.value_or(Common::Guid());
    co_return info;
}

bool UserManager::VerifyUserInfo(const UserEntity& row, const QString& nickName, const IdentityUserInfoDTO& info) const
{
    const auto fail = [this](const char* text) {
        logger_->Log(Common::LogLevel::Error, {}, nullptr, QString::fromLatin1(text), {});
        return false;
    };
    if (row.Id != info.Id) {
        return fail("VerifyUserInfo Fail(Id).");
    }
    // A missing nickname counts as empty, just as InsertOrUpdateAsync treats it when writing.
    if (nickName.toStdString() != info.NickName.value_or(std::string())) {
        return fail("VerifyUserInfo Fail(NickName).");
    }
    // A row without an avatar fails the check even if the profile holds a default one.
    if (!row.Avatar || *row.Avatar != info.Avatar) {
        return fail("VerifyUserInfo Fail(Avatar).");
    }
    return true;
}

} // namespace Veyra::Zentrix::WebService
