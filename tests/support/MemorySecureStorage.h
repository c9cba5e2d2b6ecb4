// SPDX-License-Identifier: GPL-3.0-or-later
// The secure storage's contract without its encryption: bytes by key, for tests of what keeps its
// preferences there. The calls may come from a pool thread; tests read `values` while no call runs.
#pragma once

#include "common/core/repositories/ISecureStorage.h"

#include <map>
#include <mutex>

namespace LumoraTest {

class MemorySecureStorage : public Veyra::Common::ISecureStorage
{
public:
    QCoro::Task<std::optional<QByteArray>> GetBytesAsync(QString key) override
    {
        std::lock_guard lock(mutex);
        auto it = values.find(key);
        co_return it == values.end() ? std::nullopt : std::optional<QByteArray>(it->second);
    }
    QCoro::Task<> SetAsync(QString key, std::optional<QByteArray> value) override
    {
        std::lock_guard lock(mutex);
        if (value && !value->isEmpty())
            values[key] = *value;
        else
            values.erase(key);
        co_return;
    }
    QCoro::Task<bool> RemoveAsync(QString key) override
    {
        std::lock_guard lock(mutex);
        co_return values.erase(key) > 0;
    }

    using ISecureStorage::GetAsync;
    using ISecureStorage::SetAsync;

    std::mutex mutex;
    std::map<QString, QByteArray> values;
};

} // namespace LumoraTest
