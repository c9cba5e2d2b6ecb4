// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/user-scripts/records/ScriptUrls.h"

#include "common/base/serialization/JsonReader.h"
#include "plugins/accelerator/user-scripts/records/ScriptRegex.h"
#include "plugins/accelerator/user-scripts/records/ScriptStrings.h"
#include "plugins/accelerator/user-scripts/records/UnicodeText.h"

#include "common/base/system/Ascii.h"

#include <nlohmann/json.hpp>

#include <mutex>

namespace Veyra::Zentrix::Plugins::Accelerator {
namespace {

// Recognises links to user scripts, tells which source they belong to and rewrites them to the
// address of the code, without making a request itself. Text enters through TryGetHttpUri; the
// parsed address is then tested by host, path suffix and path segments, and ResolveOffline
// combines these tests into one result. For a site page that result carries a script id and no
// download address, and the functions after it help the caller go on from there, from the site's
// JSON or HTML or with a conventional address. The site settings are mutable state shared between
// threads, guarded by this mutex and handed out as copies.
std::mutex sitesMutex;
// Returns a bare reference, so the caller must hold sitesMutex for as long as it uses the result.
// Current and SetCurrent both do.
ScriptSites& SitesSlot()
{
    static ScriptSites sites;
    return sites;
}

// Joins the half-open range [from, to) with "/" and without a leading or trailing one. A `to` past
// the end is cut to the segment count, and an empty range gives an empty string.
std::string JoinSegments(const std::vector<std::string>& segments, std::size_t from, std::size_t to)
{
    std::string out;
    for (std::size_t i = from; i < to && i < segments.size(); ++i) {
        if (!out.empty())
            out.push_back('/');
        out += segments[i];
    }
    return out;
}

// Encodes one code point as one to four bytes, with the lead byte carrying the high bits and the
// others six bits each. U+00E9 takes the two-byte branch: 0xC0 | 3 and 0x80 | 0x29 give C3 A9.
void AppendUtf8(std::string& out, std::uint32_t cp)
{
    // Zero, surrogates and values past U+10FFFF have no place in the output text, so a numeric
    // reference to one becomes the replacement character U+FFFD.
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = 0xFFFD;
    if (cp < 0x80) {
        out.push_back(char(cp));
    } else if (cp < 0x800) {
        out.push_back(char(0xC0 | (cp >> 6)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(char(0xE0 | (cp >> 12)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (cp >> 18)));
        out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    }
}

// The character references of link values: the numeric ones and the named ones that occur in
// addresses.
std::string DecodeHtml(std::string_view text)
{
    static constexpr std::pair<std::string_view, std::string_view> Named[] = {
        {"amp", "&"},         {"lt", "<"},     {"gt", ">"},    {"quot", "\""},  {"apos", "'"},
        {"nbsp", "\xC2\xA0"}, {"sol", "/"},    {"colon", ":"}, {"equals", "="}, {"quest", "?"},
        {"num", "#"},         {"percnt", "%"}, {"plus", "+"},  {"period", "."}, {"lowbar", "_"},
        {"hyphen", "-"},      {"dash", "-"},   {"comma", ","}, {"semi", ";"},
    };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != '&') {
            out.push_back(text[i++]);
            continue;
        }
        // A reference is at most 12 characters long: look no further for its end.
        const std::size_t near = text.substr(i + 1, 12).find(';');
        const std::size_t semi = near == std::string_view::npos ? near : i + 1 + near;
        if (semi == std::string_view::npos) {
            out.push_back(text[i++]);
            continue;
        }
        // The name lies between "&" and ";", both excluded. In "a&b&amp;c" the first "&" yields
        // the name "b&amp", which is unknown, so that "&" is copied alone and the scan reaches the
        // real reference behind it: "a&b&c".
        const std::string_view name = text.substr(i + 1, semi - i - 1);
        bool done = false;
        if (name.size() > 1 && name[0] == '#') {
            const bool hex = name[1] == 'x' || name[1] == 'X';
            const std::string_view digits = name.substr(hex ? 2 : 1);
            std::uint32_t cp = 0;
            bool ok = !digits.empty();
            for (const char c : digits) {
                int v = -1;
                if (c >= '0' && c <= '9')
                    v = c - '0';
                else if (hex && c >= 'a' && c <= 'f')
                    v = c - 'a' + 10;
                else if (hex && c >= 'A' && c <= 'F')
                    v = c - 'A' + 10;
                // The range test comes before the multiplication, so cp stays below 2^25 and
                // cannot wrap however many digits follow. "&#x110000;" passes the limit with its
                // last digit and becomes U+FFFD, while one more digit makes the reference invalid
                // and leaves it as text.
                if (v < 0 || cp > 0x10FFFF) {
                    ok = false;
                    break;
                }
                cp = cp * (hex ? 16 : 10) + std::uint32_t(v);
            }
            if (ok) {
                AppendUtf8(out, cp);
                done = true;
            }
        } else {
            for (const auto& [key, value] : Named) {
                if (name == key) {
                    out += value;
                    done = true;
                    break;
                }
            }
        }
        if (done) {
            i = semi + 1;
        } else {
            // Copies just the "&" and moves on by one character, so that a reference starting
            // inside the rejected stretch is still found.
            out.push_back(text[i++]);
        }
    }
    return out;
}

// Finds quoted href attributes, with the value in the group "url"; a value without quotes is not
// matched. The expression is built on first use and then shared.
const ScriptRegex& HrefPattern()
{
    static const ScriptRegex pattern(R"(\bhref\s*=\s*["'](?<url>[^"']+)["'])", ScriptRegex::IgnoreCase);
    return pattern;
}

} // namespace

const Common::Guid& ScriptExternalLinks::BasicsScriptId()
{
    static const Common::Guid id = Common::Guid::Parse("00000000-0000-0000-0000-000000000001");
    return id;
}

std::string ScriptExternalLinks::GetSourceLabel(ScriptSourceKind kind)
{
    switch (kind) {
    case ScriptSourceKind::Basics:
        return ScriptStrings::Get("Script_Source_Basics");
    case ScriptSourceKind::Workshop:
        return ScriptStrings::Get("Script_Source_Workshop");
    case ScriptSourceKind::ScriptCat:
        return ScriptStrings::Get("Script_Source_ScriptCat");
    case ScriptSourceKind::GreasyFork:
        return ScriptStrings::Get("Script_Source_GreasyFork");
    case ScriptSourceKind::ExternalUrl:
        return ScriptStrings::Get("Script_Source_ExternalUrl");
    default:
        return ScriptStrings::Get("Script_Source_LocalFile");
    }
}

// The copy is made while the lock is held, so a caller keeps one consistent set of addresses even
// if SetCurrent runs in the meantime.
ScriptSites ScriptSites::Current()
{
    std::lock_guard lock(sitesMutex);
    return SitesSlot();
}

void ScriptSites::SetCurrent(ScriptSites sites)
{
    std::lock_guard lock(sitesMutex);
    SitesSlot() = std::move(sites);
}

std::optional<HttpUrl> ScriptUrlResolver::TryGetHttpUri(std::string_view text)
{
    return HttpUrl::Parse(Text::Trim(text));
}

std::optional<HttpUrl> ScriptUrlResolver::TryGetHttpUri(const std::optional<std::string>& text)
{
    if (!text)
        return std::nullopt;
    return TryGetHttpUri(std::string_view(*text));
}

bool ScriptUrlResolver::IsHost(std::string_view host, std::string_view domain)
{
    // A site whose domain setting is empty matches no host. Without this test an empty host, or
    // one ending in a dot, would count as belonging to it.
    if (domain.empty())
        return false;
    if (Common::Ascii::EqualsIgnoreCase(host, domain))
        return true;
    // The length test comes first because it keeps the index from wrapping below zero; it also
    // demands at least one character before the dot.
    return host.size() > domain.size() + 1 && host[host.size() - domain.size() - 1] == '.' &&
           Common::Ascii::EqualsIgnoreCase(host.substr(host.size() - domain.size()), domain);
}

ScriptSourceKind ScriptUrlResolver::ClassifyHost(std::string_view host, const ScriptSites& sites)
{
    if (IsHost(host, sites.ScriptCatDomain))
        return ScriptSourceKind::ScriptCat;
    if (IsHost(host, sites.GreasyForkDomain) || IsHost(host, sites.SleazyForkDomain))
        return ScriptSourceKind::GreasyFork;
    return ScriptSourceKind::ExternalUrl;
}

bool ScriptUrlResolver::IsScriptPath(const HttpUrl& uri)
{
    return Text::EndsWithIgnoreCase(uri.Path, ".js");
}

bool ScriptUrlResolver::IsMetadataUrl(std::string_view url)
{
    const auto uri = TryGetHttpUri(url);
    return uri && Text::EndsWithIgnoreCase(uri->Path, ".meta.js");
}

std::string ScriptUrlResolver::GetCodeUrl(std::string_view url)
{
    auto uri = TryGetHttpUri(url);
    if (!uri || !Text::EndsWithIgnoreCase(uri->Path, ".meta.js"))
        return std::string(url);
    // The 8 is the length of ".meta.js", which the test above has found at the end of the path.
    // Just the path is changed; the other parts of the address stay as parsed.
    uri->Path = uri->Path.substr(0, uri->Path.size() - 8) + ".user.js";
    return uri->ToString();
}

// A file page has the segments owner, repository, "blob", ref and at least one for the file, hence
// the minimum of five. The host must equal the domain, so subdomains do not count, and "blob" is
// compared with its case.
bool ScriptUrlResolver::IsGitHubBlob(const HttpUrl& uri, const std::vector<std::string>& segments,
                                     const ScriptSites& sites)
{
    return Common::Ascii::EqualsIgnoreCase(uri.Host, sites.GitHubDomain) && segments.size() >= 5 &&
           segments[2] == "blob";
}

// Takes the leading part of the segment after the marker, up to the first "-": for "scripts" and
// "12345-some-name" the id is "12345". The first marker decides; if no purely numeric id follows
// it, the result is none and later segments are not tried.
std::optional<std::string> ScriptUrlResolver::GetScriptId(const std::vector<std::string>& segments,
                                                          std::string_view marker)
{
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (!Common::Ascii::EqualsIgnoreCase(segments[i], marker))
            continue;
        if (i + 1 >= segments.size())
            return std::nullopt;
        std::string_view id = segments[i + 1];
        id = id.substr(0, id.find('-'));
        if (id.empty() || id.find_first_not_of("0123456789") != std::string_view::npos)
            return std::nullopt;
        return std::string(id);
    }
    return std::nullopt;
}

// Applies the tests of ResolveOffline, but answers no for an ordinary web page. ResolveOffline
// still returns a result for such a page, with the page's own address as DownloadUrl, so callers
// that must tell the two apart need this test.
bool ScriptUrlResolver::CanResolveScriptLink(const std::optional<std::string>& url)
{
    const auto uri = TryGetHttpUri(url);
    if (!uri)
        return false;
    if (IsScriptPath(*uri))
        return true;
    const ScriptSites sites = ScriptSites::Current();
    const auto segments = uri->Segments();
    if (IsGitHubBlob(*uri, segments, sites))
        return true;
    // The marker must fit the site: a "scripts" segment on a foreign host proves nothing.
    switch (ClassifyHost(uri->Host, sites)) {
    case ScriptSourceKind::ScriptCat:
        return GetScriptId(segments, "script-show-page").has_value();
    case ScriptSourceKind::GreasyFork:
        return GetScriptId(segments, "scripts").has_value();
    default:
        return false;
    }
}

ScriptSourceKind ScriptUrlResolver::Classify(const WebService::ScriptDTO* script,
                                             const std::optional<std::vector<std::optional<std::string>>>& urls)
{
    // The core script is tested first because it may carry an Id as well and would otherwise be
    // labelled as a workshop script.
    if (script && (script->IsBasics || (script->Id && *script->Id == ScriptExternalLinks::BasicsScriptId())))
        return ScriptSourceKind::Basics;
    if (script && script->Id)
        return ScriptSourceKind::Workshop;
    std::vector<std::optional<std::string>> addresses;
    // A list that is present but empty still replaces the script's own links, and the result is
    // then LocalFile.
    if (urls)
        addresses = *urls;
    else if (script)
        addresses = {script->SourceLink, script->DownloadLink, script->UpdateLink};
    const ScriptSites sites = ScriptSites::Current();
    ScriptSourceKind kind = ScriptSourceKind::LocalFile;
    for (const auto& address : addresses) {
        const auto uri = TryGetHttpUri(address);
        if (!uri)
            continue;
        const ScriptSourceKind host = ClassifyHost(uri->Host, sites);
        if (host == ScriptSourceKind::ScriptCat || host == ScriptSourceKind::GreasyFork)
            return host;
        // Remembers the outside address but keeps looking, since a known script site later in the
        // list takes precedence. An unknown host followed by a GreasyFork address gives
        // GreasyFork; a list without any valid address stays LocalFile.
        kind = ScriptSourceKind::ExternalUrl;
    }
    return kind;
}

std::optional<ScriptUrlResolver::Resolution> ScriptUrlResolver::ResolveOffline(std::string_view link,
                                                                               const ScriptSites& sites)
{
    const auto uri = TryGetHttpUri(link);
    if (!uri)
        return std::nullopt;
    Resolution r;
    r.Resolved.OriginalInputUrl = std::string(Text::Trim(link));
    r.Resolved.SourceKind = ClassifyHost(uri->Host, sites);
    // The default for links that match no special case below: the address is downloaded as it
    // stands.
    r.Resolved.DownloadUrl = uri->ToString();
    r.Segments = uri->Segments();
    // Must come before the script path test. A file page may also end in ".js", but its address
    // leads to an HTML page and not to the code.
    if (IsGitHubBlob(*uri, r.Segments, sites)) {
        // Drops the "blob" segment at index 2: "owner/repo/blob/main/a.user.js" becomes
        // "owner/repo/main/a.user.js". No slash is put in front, so GitHubRawBaseUrl has to end
        // with one, unlike the other base addresses.
        std::string path = JoinSegments(r.Segments, 0, 2) + "/" + JoinSegments(r.Segments, 3, r.Segments.size());
        r.Resolved.DownloadUrl = sites.GitHubRawBaseUrl + path;
        // The link the user gave remains available as the page to show, while the download goes to
        // the raw content.
        r.Resolved.SourcePageUrl = uri->ToString();
    } else if (IsScriptPath(*uri)) {
        // the address itself is the code
    } else if (auto id = GetScriptId(r.Segments, "scripts");
               id && r.Resolved.SourceKind == ScriptSourceKind::GreasyFork) {
        r.Page = SitePage::GreasyFork;
        r.ScriptId = *id;
        // Both sites share one source kind and page type, so the base address is what tells the
        // caller which of them to ask.
        r.SiteBaseUrl = IsHost(uri->Host, sites.SleazyForkDomain) ? sites.SleazyForkBaseUrl : sites.GreasyForkBaseUrl;
        // Removes the page address set above, because it is not the code; the caller fills in the
        // address after its lookup.
        r.Resolved.DownloadUrl.clear();
        r.Resolved.SourcePageUrl = uri->ToString();
    } else if (auto catId = GetScriptId(r.Segments, "script-show-page");
               catId && r.Resolved.SourceKind == ScriptSourceKind::ScriptCat) {
        r.Page = SitePage::ScriptCat;
        r.ScriptId = *catId;
        r.SiteBaseUrl = sites.ScriptCatBaseUrl;
        r.Resolved.DownloadUrl.clear();
        r.Resolved.SourcePageUrl = uri->ToString();
    }
    r.Resolved.SourceLabel = ScriptExternalLinks::GetSourceLabel(r.Resolved.SourceKind);
    return r;
}

// The base is expected without a trailing slash, as in the default settings. Id "123" gives the
// path "/scripts/123/code/script.user.js".
std::string ScriptUrlResolver::GreasyForkFallbackCodeUrl(std::string_view siteBase, std::string_view id)
{
    return std::string(siteBase) + "/scripts/" + std::string(id) + "/code/script.user.js";
}

std::string ScriptUrlResolver::ScriptCatFallbackCodeUrl(std::string_view base, std::string_view id)
{
    return std::string(base) + "/scripts/code/" + std::string(id) + "/script.user.js";
}

// Malformed JSON, a document that is not an object and a missing or non-string "code_url" all give
// none. The value must also pass TryGetHttpUri, so a site's answer cannot bring in an address of
// another scheme.
std::optional<std::string> ScriptUrlResolver::ReadGreasyForkCodeUrl(std::string_view json)
{
    const nlohmann::json document =
        Veyra::Common::ParseJsonWithinOrDiscarded<nlohmann::json>(json, Veyra::Common::JsonReadDepth);
    if (document.is_discarded() || !document.is_object())
        return std::nullopt;
    const auto it = document.find("code_url");
    if (it == document.end() || !it->is_string())
        return std::nullopt;
    const auto uri = TryGetHttpUri(it->get_ref<const std::string&>());
    if (!uri)
        return std::nullopt;
    return uri->ToString();
}

std::string ScriptUrlResolver::ScriptCatPageUrl(std::string_view base, const std::vector<std::string>& segments)
{
    std::size_t end = segments.size();
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (Common::Ascii::EqualsIgnoreCase(segments[i], "script-show-page")) {
            // Keeps the marker and the id after it and cuts the rest:
            // "en/script-show-page/77/code" has the marker at 1, so end is 3 and
            // "en/script-show-page/77" remains. The minimum covers a marker that is the last
            // segment; without a marker all segments are kept.
            end = std::min(segments.size(), i + 2);
            break;
        }
    }
    return std::string(base) + "/" + JoinSegments(segments, 0, end);
}

std::optional<std::string> ScriptUrlResolver::FindScriptCatCodeUrl(std::string_view html, std::string_view base,
                                                                   std::string_view id)
{
    const auto baseUri = TryGetHttpUri(base);
    if (!baseUri)
        return std::nullopt;
    // The closing slash makes the id match as a whole, so id 12 does not accept a link for 123.
    const std::string prefix = "/scripts/code/" + std::string(id) + "/";
    std::size_t start = 0;
    ScriptRegex::Found found;
    while (start <= html.size()) {
        const auto outcome = HrefPattern().Search(html, start, &found, "url");
        if (outcome != ScriptRegex::Outcome::Match)
            return std::nullopt; // no further link, or the match was cut off
        // Continues behind the match and by at least one character, so the loop advances even if a
        // match were empty.
        start = found.Offset + std::max<std::size_t>(found.Length, 1);
        // Attribute values are HTML text, so references are decoded before the address is parsed.
        // Resolving against the base turns relative links into full addresses.
        const auto resolved = baseUri->Resolve(DecodeHtml(found.Group));
        // The path alone is not enough: a link to another host could carry the same path. The base
        // host and its subdomains are accepted.
        if (!resolved || !IsHost(resolved->Host, baseUri->Host))
            continue;
        if (resolved->Path.starts_with(prefix) && Text::EndsWithIgnoreCase(resolved->Path, ".user.js"))
            return resolved->ToString();
    }
    return std::nullopt;
}

} // namespace Veyra::Zentrix::Plugins::Accelerator
