// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/user-scripts/services/ScriptRepository.h"

#include <algorithm>

namespace Veyra::Zentrix::Repositories {

using Veyra::Common::SQLiteDatabase;
using Veyra::Common::SQLiteValue;

QCoro::Task<std::optional<Entities::Script>> ScriptRepository::FindByIdAsync(std::int32_t id)
{
    auto task = FindAsync(id);
    co_return co_await std::move(task);
}

QCoro::Task<int> ScriptRepository::InsertOrUpdateScriptAsync(Entities::Script& script)
{
    auto task = InsertOrUpdateAsync(script);
    const auto result = co_await std::move(task);
    co_return result.first;
}

QCoro::Task<int> ScriptRepository::DeleteByIdAsync(std::int32_t id)
{
    auto task = DeleteAsync(id);
    co_return co_await std::move(task);
}

QCoro::Task<bool> ScriptRepository::ExistsScriptAsync(QString md5, QString sha512)
{
    auto task = RunStatement(
        [md5 = std::move(md5), sha512 = std::move(sha512)](SQLiteDatabase& db) {
            const SQLiteValue count =
                db.ExecuteScalar("SELECT COUNT(*) FROM [CAEC0F80] WHERE [MD5] = ? AND [SHA512] = ?", {md5, sha512});
            const auto* n = std::get_if<std::int64_t>(&count);
            return n && *n >= 1;
        },
        {});
    co_return co_await std::move(task);
}

QCoro::Task<int> ScriptRepository::SaveScriptEnableAsync(const WebService::ScriptDTO& script)
{
    const std::int64_t enable = script.Disable ? 0 : 1;
    const std::int64_t id = script.LocalId;
    auto task = RunStatement(
        [enable, id](SQLiteDatabase& db) {
            return db.Execute("UPDATE [CAEC0F80] SET [6DB11594] = ? WHERE [E386BC36] = ?", {enable, id});
        },
        {});
    co_return co_await std::move(task);
}

QCoro::Task<int> ScriptRepository::SaveScriptCachePathAsync(const WebService::ScriptDTO& script)
{
    const QString cachePath = QString::fromStdString(script.CachePath.value_or(std::string()));
    const std::int64_t id = script.LocalId;
    auto task = RunStatement(
        [cachePath, id](SQLiteDatabase& db) {
            return db.Execute("UPDATE [CAEC0F80] SET [997C6B59] = ? WHERE [E386BC36] = ?", {cachePath, id});
        },
        {});
    co_return co_await std::move(task);
}

QCoro::Task<std::pair<int, int>> ScriptRepository::CountUsersAsync(QString filePath, QString cachePath,
                                                                   std::int32_t exceptId)
{
    auto task = RunStatement(
        [filePath = std::move(filePath), cachePath = std::move(cachePath), exceptId](SQLiteDatabase& db) {
            auto count = [&](const char* sql, const QString& value) {
                const SQLiteValue n = db.ExecuteScalar(sql, {std::int64_t(exceptId), value});
                const auto* v = std::get_if<std::int64_t>(&n);
                return v ? static_cast<int>(*v) : 0;
            };
            return std::pair<int, int>(
                count("SELECT COUNT(*) FROM [CAEC0F80] WHERE [E386BC36] <> ? AND [FilePath] = ?", filePath),
                count("SELECT COUNT(*) FROM [CAEC0F80] WHERE [E386BC36] <> ? AND [997C6B59] = ?", cachePath));
        },
        {});
    co_return co_await std::move(task);
}

QCoro::Task<std::vector<Entities::Script>> ScriptRepository::GetAllAsync()
{
    auto task = QueryAsync();
    std::vector<Entities::Script> rows = co_await std::move(task);
    std::stable_sort(rows.begin(), rows.end(), [](const Entities::Script& a, const Entities::Script& b) {
        return a.Order != b.Order ? a.Order < b.Order : a.Id < b.Id;
    });
    co_return rows;
}

} // namespace Veyra::Zentrix::Repositories
