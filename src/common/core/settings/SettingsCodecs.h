// SPDX-License-Identifier: GPL-3.0-or-later
// Codecs of the settings value types that the common serialization library does not know:
// QString (as UTF-8 text), OrderedSet (as a sequence) and OrderedMap (as a map), in the compact
// form (count, -1 for null, then the elements), MessagePack (array or map, nil for null) and the
// library's JSON. Elements keep their order in every form. The JSON functions are declared here
// and defined in SettingsJsonCodecs.h, so that the binary forms never parse the JSON library.
#pragma once

#include "common/core/settings/SettingsCollections.h"

#include "common/base/serialization/BinaryCodecs.h"

#include <QString>

#include <string>
#include <type_traits>

namespace Veyra::Common {

template <>
struct ValueCodec<QString> : Detail::CollectionNullForm {
    static std::string Utf8(const QString& v) { return v.toStdString(); }
    static QString FromUtf8(const std::string& text)
    {
        return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    }

    static void WriteCompact(CompactWriter& w, const QString& v) { w.WriteString(Utf8(v)); }
    static void ReadCompact(CompactReader& r, QString& v)
    {
        const auto text = r.ReadString();
        v = text ? FromUtf8(*text) : QString();
    }
    static void WriteMessagePack(MessagePackWriter& w, const QString& v) { w.WriteString(Utf8(v)); }
    static void ReadMessagePack(MessagePackReader& r, QString& v)
    {
        std::string text;
        ValueCodec<std::string>::ReadMessagePack(r, text);
        v = FromUtf8(text);
    }
    static void WriteJson(JsonValue& j, const QString& v, const JsonOptions&);
    static void ReadJson(const JsonValue& j, QString& v, const JsonOptions&);
};

// A sequence like the library's sets, in insertion order.
template <class E>
struct ValueCodec<Veyra::Zentrix::Client::OrderedSet<E>> : SequenceCodec<Veyra::Zentrix::Client::OrderedSet<E>, E> {
};

// A key that occurs twice fails in the binary forms, as in the library's maps.
template <class K, class V>
struct ValueCodec<Veyra::Zentrix::Client::OrderedMap<K, V>> : Detail::CollectionNullForm {
    using M = Veyra::Zentrix::Client::OrderedMap<K, V>;
    using KeyCodec = ValueCodec<K>;
    using MappedCodec = ValueCodec<V>;

    static void WriteCompact(CompactWriter& w, const M& v)
    {
        w.WriteCollectionHeader(v.Count());
        for (const auto& [key, value] : v) {
            KeyCodec::WriteCompact(w, key);
            MappedCodec::WriteCompact(w, value);
        }
    }
    static void ReadCompact(CompactReader& r, M& v)
    {
        const auto count = r.ReadCollectionHeader();
        M result;
        if (count) {
            CompactReader::FillModeScope fresh(r, false);
            for (std::size_t i = 0; i < *count; ++i) {
                K key{};
                KeyCodec::ReadCompact(r, key);
                V value{};
                MappedCodec::ReadCompact(r, value);
                Add(result, std::move(key), std::move(value));
            }
        }
        v = std::move(result);
    }
    static void WriteMessagePack(MessagePackWriter& w, const M& v)
    {
        w.WriteMapHeader(v.Count());
        for (const auto& [key, value] : v) {
            KeyCodec::WriteMessagePack(w, key);
            MappedCodec::WriteMessagePack(w, value);
        }
    }
    static void ReadMessagePack(MessagePackReader& r, M& v)
    {
        M result;
        if (!r.TryReadNil()) {
            MessagePackReader::DepthScope depth(r);
            const auto count = r.ReadMapHeader();
            for (std::uint32_t i = 0; i < count; ++i) {
                K key{};
                KeyCodec::ReadMessagePack(r, key);
                V value{};
                MappedCodec::ReadMessagePack(r, value);
                Add(result, std::move(key), std::move(value));
            }
        }
        v = std::move(result);
    }
    static void WriteJson(JsonValue& j, const M& v, const JsonOptions& o);
    static void ReadJson(const JsonValue& j, M& v, const JsonOptions& o);

private:
    static void Add(M& map, K&& key, V&& value)
    {
        if (map.ContainsKey(key)) {
            throw ArgumentException("An item with the same key has already been added.");
        }
        map.Set(std::move(key), std::move(value));
    }
    static std::string KeyText(const K& key, const JsonOptions& o);
    static K ParseKey(const std::string& text, const JsonOptions& o);
};

} // namespace Veyra::Common
