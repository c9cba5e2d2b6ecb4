// SPDX-License-Identifier: GPL-3.0-or-later
// The table of installed user scripts in the application's local database. Besides the base
// operations (first row of a condition, insert or update, delete by key) it answers whether a
// text is stored already (both digests), stores the enabled state and the built copy's path of
// one row, and lists every row in injection order. Every statement runs under the base's retry
// rule; the repository holds no state or lock of its own. Any thread.
#pragma once

#include "plugins/accelerator/user-scripts/services/Script.h"

#include "common/core/sqlite/Repository.h"

#include <qcoro/qcorotask.h>

#include <utility>
#include <vector>

namespace Veyra::Zentrix::Repositories {

class IScriptRepository
{
public:
    virtual ~IScriptRepository() = default;
    virtual QCoro::Task<std::optional<Entities::Script>> FindByIdAsync(std::int32_t id) = 0;
    // Inserts a row with Id 0 (the assigned key is written back) or replaces the row of its key;
    // the number of rows written.
    virtual QCoro::Task<int> InsertOrUpdateScriptAsync(Entities::Script& script) = 0;
    virtual QCoro::Task<int> DeleteByIdAsync(std::int32_t id) = 0;
    virtual QCoro::Task<bool> ExistsScriptAsync(QString md5, QString sha512) = 0;
    virtual QCoro::Task<int> SaveScriptEnableAsync(const WebService::ScriptDTO& script) = 0;
    virtual QCoro::Task<int> SaveScriptCachePathAsync(const WebService::ScriptDTO& script) = 0;
    // How many rows other than `exceptId` use the source file (first) and the built copy (second).
    virtual QCoro::Task<std::pair<int, int>> CountUsersAsync(QString filePath, QString cachePath,
                                                             std::int32_t exceptId) = 0;
    // Every row, ordered by Order, then Id.
    virtual QCoro::Task<std::vector<Entities::Script>> GetAllAsync() = 0;
};

class ScriptRepository final : public IScriptRepository,
                               public Veyra::Common::Repository<Entities::Script, std::int32_t>
{
public:
    QCoro::Task<std::optional<Entities::Script>> FindByIdAsync(std::int32_t id) override;
    QCoro::Task<int> InsertOrUpdateScriptAsync(Entities::Script& script) override;
    QCoro::Task<int> DeleteByIdAsync(std::int32_t id) override;
    QCoro::Task<bool> ExistsScriptAsync(QString md5, QString sha512) override;
    QCoro::Task<int> SaveScriptEnableAsync(const WebService::ScriptDTO& script) override;
    QCoro::Task<int> SaveScriptCachePathAsync(const WebService::ScriptDTO& script) override;
    QCoro::Task<std::pair<int, int>> CountUsersAsync(QString filePath, QString cachePath,
                                                     std::int32_t exceptId) override;
    QCoro::Task<std::vector<Entities::Script>> GetAllAsync() override;
};

} // namespace Veyra::Zentrix::Repositories
