// SPDX-License-Identifier: GPL-3.0-or-later
// The secure storage's contract without its encryption, for tests of what is stored: bytes by
// key in memory, readable by the test. None or no bytes removes the entry, as the real one does.
#pragma once

#include "repositories/ISecureStorage.h"

#include <map>

namespace LumoraTest {

class MemorySecureStorage : public Veyra::Common::ISecureStorage
{
public:
    QCoro::Task<std::optional<QByteArray>> GetBytesAsync(QString key) override
    {
        const auto it = values.find(key);
        co_return it == values.end() ? std::nullopt : std::optional<QByteArray>(it->second);
    }
    QCoro::Task<> SetAsync(QString key, std::optional<QByteArray> value) override
    {
        if (value && !value->isEmpty()) {
            values[key] = *value;
        } else {
            values.erase(key);
        }
        co_return;
    }
    QCoro::Task<bool> RemoveAsync(QString key) override { co_return values.erase(key) > 0; }

    using ISecureStorage::GetAsync;
    using ISecureStorage::SetAsync;

    std::map<QString, QByteArray> values;
};

} // namespace LumoraTest
