// SPDX-License-Identifier: GPL-3.0-or-later
// The binary forms of cookies, cookie collections and cookie containers.
//
// CookieMemoryPackable carries the twelve attributes of a cookie; the one field list gives both
// forms: compact header 12 and the members in order (Expires as the date-time's 64-bit value,
// Expires and HttpOnly one 9-byte block); MessagePack an array of 13 with nil at position 4 (the
// record is the MessagePack cookie object too, CookieMessagePackObject). A new object has an
// empty Comment, the Path "/" and an empty Port, so a short MessagePack array keeps those.
//
// Codecs (ValueCodec specialisations, also selectable per field with As<...>):
//   CookieFormatter           one cookie: 255 / nil when absent, else the object (MessagePack:
//                              framed by itself, so the writer's compression applies per cookie)
//   CookieCollectionFormatter  -1 / nil when absent, else the count and the cookies; a null
//                              element is skipped on reading; one level of depth in MessagePack
//   CookieContainerFormatter   the collection form of all its cookies; the compact reader adds
//                              to the container it fills, the MessagePack reader builds a new one
// Reading rebuilds each cookie: name and value (absent: ""), path, domain, comment, comment URI,
// discard, expiry, HTTP-only, secure, version, and the port only when non-empty. An invalid name,
// a negative version or a bad port list fails with CookieException, a container refuses a cookie
// without domain (ArgumentException); cookies added to a container before a failure stay in it.
#pragma once

#include "common/base/platform-values/Cookie.h"

#include "common/base/serialization/BinaryCodecs.h"

#include <optional>
#include <string>

namespace Veyra::Common {

struct CookieMemoryPackable {
    std::optional<std::string> Comment = "";
    std::optional<std::string> CommentUri;
    bool Discard = false;
    std::optional<std::string> Domain;
    DateTime Expires;
    bool HttpOnly = false;
    std::optional<std::string> Name;
    std::optional<std::string> Path = "/";
    std::optional<std::string> Port = "";
    bool Secure = false;
    std::optional<std::string> Value;
    std::int32_t Version = 0;

    static CookieMemoryPackable From(const Cookie& cookie);
    // The cookie these members describe (see the header comment); fails as the cookie does.
    Cookie ToCookie() const;

    static constexpr std::string_view TypeName = "CookieMemoryPackable";
    static constexpr auto Fields = std::make_tuple(
        Field("Comment", &CookieMemoryPackable::Comment), Field("CommentUri", &CookieMemoryPackable::CommentUri),
        Field("Discard", &CookieMemoryPackable::Discard), Field("Domain", &CookieMemoryPackable::Domain),
        Field("Expires", &CookieMemoryPackable::Expires, Key(5)), Field("HttpOnly", &CookieMemoryPackable::HttpOnly),
        Field("Name", &CookieMemoryPackable::Name), Field("Path", &CookieMemoryPackable::Path),
        Field("Port", &CookieMemoryPackable::Port), Field("Secure", &CookieMemoryPackable::Secure),
        Field("Value", &CookieMemoryPackable::Value, NoText), Field("Version", &CookieMemoryPackable::Version));
};

// The MessagePack cookie object: the same record.
using CookieMessagePackObject = CookieMemoryPackable;

struct CookieFormatter {
    static void WriteCompactNull(CompactWriter& w) { w.WriteNullObjectHeader(); }
    static bool TryReadCompactNull(CompactReader& r);
    static void WriteCompact(CompactWriter& w, const Cookie& v);
    // An absent cookie (255) gives Cookie().
    static void ReadCompact(CompactReader& r, Cookie& v);
    static void WriteMessagePack(MessagePackWriter& w, const Cookie& v);
    static void ReadMessagePack(MessagePackReader& r, Cookie& v);
};

struct CookieCollectionFormatter {
    static void WriteCompactNull(CompactWriter& w) { w.WriteNullCollectionHeader(); }
    static bool TryReadCompactNull(CompactReader& r);
    static void WriteCompact(CompactWriter& w, const CookieCollection& v);
    // Empties `v` and fills it (absent: left empty).
    static void ReadCompact(CompactReader& r, CookieCollection& v);
    static void WriteMessagePack(MessagePackWriter& w, const CookieCollection& v);
    static void ReadMessagePack(MessagePackReader& r, CookieCollection& v);
};

struct CookieContainerFormatter {
    static void WriteCompactNull(CompactWriter& w) { w.WriteNullCollectionHeader(); }
    static bool TryReadCompactNull(CompactReader& r) { return CookieCollectionFormatter::TryReadCompactNull(r); }
    static void WriteCompact(CompactWriter& w, const CookieContainer& v);
    // Adds the cookies read to `v`, keeping those it holds.
    static void ReadCompact(CompactReader& r, CookieContainer& v);
    static void WriteMessagePack(MessagePackWriter& w, const CookieContainer& v);
    static void ReadMessagePack(MessagePackReader& r, CookieContainer& v);
};

template <>
struct ValueCodec<Cookie> : CookieFormatter {
};
template <>
struct ValueCodec<CookieCollection> : CookieCollectionFormatter {
};
template <>
struct ValueCodec<CookieContainer> : CookieContainerFormatter {
};

// The table of the MessagePack records this library declares (resolver chains that ask module by
// module): the cookie object at position 0 and nothing else.
struct GeneratedMessagePackResolver {
    template <class T>
    static constexpr bool HasFormatter = std::is_same_v<T, CookieMessagePackObject>;
    template <class T>
    static constexpr int Position = HasFormatter<T> ? 0 : -1;
};

} // namespace Veyra::Common

LUMORA_DECLARE_RECORD_CODEC(Veyra::Common::CookieMemoryPackable);
