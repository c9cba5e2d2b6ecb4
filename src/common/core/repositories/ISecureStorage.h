// SPDX-License-Identifier: GPL-3.0-or-later
// The key-value store for secrets and session material. Keys and values never reach the disk in
// clear; see RepositorySecureStorage for the one implementation.
//
// Thread contract: callers may come from any thread; an implementation serialises its own
// storage access. Two writes of one key at once both succeed and the later one wins.
#pragma once

#include "common/base/serialization/MessagePackSerializer.h"

#include "common/core/common/Log.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

#include <qcoro/qcorotask.h>

#include <cstddef>
#include <exception>
#include <optional>
#include <span>
#include <type_traits>
#include <vector>

namespace Veyra::Common {

class ISecureStorage
{
public:
    virtual ~ISecureStorage() = default;

    // The bytes stored under key, or none (also for a value that can no longer be unprotected).
    // Storage failures propagate.
    virtual QCoro::Task<std::optional<QByteArray>> GetBytesAsync(QString key) = 0;

    // Stores value under key, replacing any earlier one; none or no bytes removes the entry.
    virtual QCoro::Task<> SetAsync(QString key, std::optional<QByteArray> value) = 0;

    // True when an entry was removed.
    virtual QCoro::Task<bool> RemoveAsync(QString key) = 0;

    // The text stored under key (its UTF-8 bytes), or none; none as well for bytes that are not
    // UTF-8. Failures of GetBytesAsync propagate.
    QCoro::Task<std::optional<QString>> GetAsync(QString key)
    {
        const std::optional<QByteArray> bytes = co_await GetBytesAsync(std::move(key));
        if (!bytes) {
            co_return std::nullopt;
        }
        // A leading U+FEFF stays: it is part of the stored text.
        QStringDecoder decoder(QStringDecoder::Utf8,
                               QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        QString text = decoder.decode(*bytes);
        if (decoder.hasError()) {
            co_return std::nullopt;
        }
        co_return text;
    }

    // Stores the text as UTF-8; none or an empty text removes the entry.
    QCoro::Task<> SetAsync(QString key, std::optional<QString> value)
    {
        std::optional<QByteArray> bytes;
        if (value) {
            bytes = value->toUtf8();
        }
        co_await SetAsync(std::move(key), std::move(bytes));
    }

    // The value of T stored under key in its MessagePack form, or T's default when there is none.
    // Never raises: any failure (storage, protection, decoding) is logged as an error under the
    // tag "ISecureStorage" with the caller's key, and gives T's default.
    template <typename T>
    QCoro::Task<T> GetAsync(QString key, MessagePackOptions options = {})
    {
        std::exception_ptr failure;
        try {
            const std::optional<QByteArray> bytes = co_await GetBytesAsync(key);
            if (!bytes) {
                co_return T{};
            }
            const std::span<const std::byte> view(reinterpret_cast<const std::byte*>(bytes->constData()),
                                                  static_cast<std::size_t>(bytes->size()));
            co_return MessagePackSerializer::Deserialize<T>(view, options);
        } catch (...) {
            failure = std::current_exception();
        }
        Log::Error(QStringLiteral("ISecureStorage"), failure, QStringLiteral("GetAsync Fail, key: {0}."), key);
        co_return T{};
    }

    // Stores value in its MessagePack form.
    template <typename T>
    requires(!std::is_convertible_v<T, std::optional<QByteArray>> &&
             !std::is_convertible_v<T, std::optional<QString>>) QCoro::Task<> SetAsync(QString key, T value,
                                                                                       MessagePackOptions options = {})
    {
        const std::vector<std::byte> encoded = MessagePackSerializer::Serialize(value, options);
        std::optional<QByteArray> bytes(
            QByteArray(reinterpret_cast<const char*>(encoded.data()), static_cast<qsizetype>(encoded.size())));
        co_await SetAsync(std::move(key), std::move(bytes));
    }
};

} // namespace Veyra::Common
