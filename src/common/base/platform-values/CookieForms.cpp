// SPDX-License-Identifier: GPL-3.0-or-later
// Cookies to and from their packable object, and the collection and container codecs.
#include "common/base/platform-values/CookieForms.h"

#include "common/base/serialization/MessagePackSerializer.h"

namespace Veyra::Common {

namespace {

using PackableCodec = ValueCodec<CookieMemoryPackable>;

template <class Add>
void ReadCompactCookies(CompactReader& r, Add&& add)
{
    const auto count = r.ReadCollectionHeader();
    if (!count)
        return;
    CompactReader::FillModeScope fresh(r, false);
    for (std::size_t i = 0; i < *count; ++i) {
        if (r.PeekByte() == CompactWriter::NullObject) {
            r.ReadByte();
            continue;
        }
        Cookie cookie;
        CookieFormatter::ReadCompact(r, cookie);
        add(std::move(cookie));
    }
}

template <class Add>
void ReadMessagePackCookies(MessagePackReader& r, Add&& add)
{
    MessagePackReader::DepthScope depth(r);
    const auto count = r.ReadArrayHeader();
    for (std::uint32_t i = 0; i < count; ++i) {
        if (r.TryReadNil())
            continue;
        Cookie cookie;
        CookieFormatter::ReadMessagePack(r, cookie);
        add(std::move(cookie));
    }
}

void WriteCompactCookies(CompactWriter& w, const CookieCollection& cookies)
{
    w.WriteCollectionHeader(cookies.Count());
    for (const auto& cookie : cookies)
        CookieFormatter::WriteCompact(w, cookie);
}

void WriteMessagePackCookies(MessagePackWriter& w, const CookieCollection& cookies)
{
    w.WriteArrayHeader(cookies.Count());
    for (const auto& cookie : cookies)
        CookieFormatter::WriteMessagePack(w, cookie);
}

} // namespace

CookieMemoryPackable CookieMemoryPackable::From(const Cookie& cookie)
{
    CookieMemoryPackable p;
    p.Comment = cookie.Comment();
    p.CommentUri = cookie.CommentUri();
    p.Discard = cookie.Discard();
    p.Domain = cookie.Domain();
    p.Expires = cookie.Expires();
    p.HttpOnly = cookie.HttpOnly();
    p.Name = cookie.Name();
    p.Path = cookie.Path();
    p.Port = cookie.Port();
    p.Secure = cookie.Secure();
    p.Value = cookie.Value();
    p.Version = cookie.Version();
    return p;
}

Cookie CookieMemoryPackable::ToCookie() const
{
    Cookie cookie(Name.value_or(std::string()), Value.value_or(std::string()));
    cookie.SetPath(Path.value_or(std::string()));
    cookie.SetDomain(Domain.value_or(std::string()));
    cookie.SetComment(Comment.value_or(std::string()));
    cookie.SetCommentUri(CommentUri);
    cookie.SetDiscard(Discard);
    cookie.SetExpires(Expires);
    cookie.SetHttpOnly(HttpOnly);
    cookie.SetSecure(Secure);
    cookie.SetVersion(Version);
    if (Port && !Port->empty())
        cookie.SetPort(*Port);
    return cookie;
}

bool CookieFormatter::TryReadCompactNull(CompactReader& r)
{
    if (r.PeekByte() != CompactWriter::NullObject)
        return false;
    r.ReadByte();
    return true;
}

void CookieFormatter::WriteCompact(CompactWriter& w, const Cookie& v)
{
    PackableCodec::WriteCompact(w, CookieMemoryPackable::From(v));
}

void CookieFormatter::ReadCompact(CompactReader& r, Cookie& v)
{
    if (TryReadCompactNull(r)) {
        v = Cookie();
        return;
    }
    CompactReader::FillModeScope fresh(r, false);
    CookieMemoryPackable p;
    PackableCodec::ReadCompact(r, p);
    v = p.ToCookie();
}

void CookieFormatter::WriteMessagePack(MessagePackWriter& w, const Cookie& v)
{
    MessagePackSerializer::WriteFramed(w, CookieMemoryPackable::From(v));
}

void CookieFormatter::ReadMessagePack(MessagePackReader& r, Cookie& v)
{
    if (r.TryReadNil()) {
        v = Cookie();
        return;
    }
    CookieMemoryPackable p;
    MessagePackSerializer::ReadFramed(r, p);
    v = p.ToCookie();
}

bool CookieCollectionFormatter::TryReadCompactNull(CompactReader& r)
{
    if (r.PeekValue<std::int32_t>() != -1)
        return false;
    r.Skip(4);
    return true;
}

void CookieCollectionFormatter::WriteCompact(CompactWriter& w, const CookieCollection& v)
{
    WriteCompactCookies(w, v);
}

void CookieCollectionFormatter::ReadCompact(CompactReader& r, CookieCollection& v)
{
    v.Clear();
    ReadCompactCookies(r, [&](Cookie&& cookie) { v.Add(std::move(cookie)); });
}

void CookieCollectionFormatter::WriteMessagePack(MessagePackWriter& w, const CookieCollection& v)
{
    WriteMessagePackCookies(w, v);
}

void CookieCollectionFormatter::ReadMessagePack(MessagePackReader& r, CookieCollection& v)
{
    CookieCollection result;
    if (!r.TryReadNil())
        ReadMessagePackCookies(r, [&](Cookie&& cookie) { result.Add(std::move(cookie)); });
    v = std::move(result);
}

void CookieContainerFormatter::WriteCompact(CompactWriter& w, const CookieContainer& v)
{
    WriteCompactCookies(w, v.GetAllCookies());
}

void CookieContainerFormatter::ReadCompact(CompactReader& r, CookieContainer& v)
{
    ReadCompactCookies(r, [&](Cookie&& cookie) { v.Add(std::move(cookie)); });
}

void CookieContainerFormatter::WriteMessagePack(MessagePackWriter& w, const CookieContainer& v)
{
    WriteMessagePackCookies(w, v.GetAllCookies());
}

void CookieContainerFormatter::ReadMessagePack(MessagePackReader& r, CookieContainer& v)
{
    CookieContainer result;
    if (!r.TryReadNil())
        ReadMessagePackCookies(r, [&](Cookie&& cookie) { result.Add(std::move(cookie)); });
    v = std::move(result);
}

} // namespace Veyra::Common
