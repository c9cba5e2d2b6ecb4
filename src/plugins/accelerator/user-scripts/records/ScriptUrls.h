// SPDX-License-Identifier: GPL-3.0-or-later
// Script links: the sources a script comes from, the resolved form of a link the user gave, the
// addresses of the script sites, and the static tests and rewrites of the URL resolver (valid
// HTTP addresses, site pages, GitHub file pages, ".meta.js" addresses, script ids of site pages,
// source classification). The network half of the resolver (site lookups) is the service's.
// Pure functions except the site settings, which are copied under a lock; any thread.
#pragma once

#include "plugins/accelerator/user-scripts/records/HttpUrl.h"

#include "common/base/system/Guid.h"
#include "web-service/models/CatalogueRecords.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Veyra::Zentrix::Plugins::Accelerator {

enum class ScriptSourceKind : std::uint8_t {
    Basics = 0,
    Workshop = 1,
    ScriptCat = 2,
    GreasyFork = 3,
    ExternalUrl = 4,
    LocalFile = 5,
};

class ScriptExternalLinks
{
public:
    ScriptExternalLinks() = delete;
    // The Id of the core script that other scripts build on.
    static const Common::Guid& BasicsScriptId();
    // The display label of a source; values outside the enumeration get the local-file label.
    static std::string GetSourceLabel(ScriptSourceKind kind);
};

// How one link that the user gave was resolved.
struct ScriptResolvedUrl {
    std::string OriginalInputUrl; // trimmed
    std::string DownloadUrl;
    std::optional<std::string> SourcePageUrl;
    ScriptSourceKind SourceKind = ScriptSourceKind::ExternalUrl;
    std::string SourceLabel;

    bool operator==(const ScriptResolvedUrl&) const = default;
};

// The addresses of the outside sites; settings with these defaults.
struct ScriptSites {
    std::string ScriptCatDomain = "scriptcat.org";
    std::string ScriptCatBaseUrl = "https://scriptcat.org";
    std::string GreasyForkDomain = "greasyfork.org";
    std::string GreasyForkBaseUrl = "https://greasyfork.org";
    std::string SleazyForkDomain = "sleazyfork.org";
    std::string SleazyForkBaseUrl = "https://sleazyfork.org";
    std::string GitHubDomain = "github.com";
    std::string GitHubRawBaseUrl = "https://raw.githubusercontent.com/";

    static ScriptSites Current();
    static void SetCurrent(ScriptSites sites);
};

class ScriptUrlResolver
{
public:
    ScriptUrlResolver() = delete;

    // The trimmed text as an absolute HTTP or HTTPS address without user information and with a
    // host; none otherwise.
    static std::optional<HttpUrl> TryGetHttpUri(std::string_view text);
    static std::optional<HttpUrl> TryGetHttpUri(const std::optional<std::string>& text);
    static std::optional<HttpUrl> TryGetHttpUri(const std::string& text)
    {
        return TryGetHttpUri(std::string_view(text));
    }
    static std::optional<HttpUrl> TryGetHttpUri(const char* text) { return TryGetHttpUri(std::string_view(text)); }
    static bool IsHost(std::string_view host, std::string_view domain);
    static ScriptSourceKind ClassifyHost(std::string_view host, const ScriptSites& sites);
    static bool IsScriptPath(const HttpUrl& uri);
    static bool IsMetadataUrl(std::string_view url);
    // A ".meta.js" address with its path's suffix replaced by ".user.js" (normalised); any other
    // text unchanged.
    static std::string GetCodeUrl(std::string_view url);
    static bool IsGitHubBlob(const HttpUrl& uri, const std::vector<std::string>& segments, const ScriptSites& sites);
    static std::optional<std::string> GetScriptId(const std::vector<std::string>& segments, std::string_view marker);
    static bool CanResolveScriptLink(const std::optional<std::string>& url);
    // The source of a stored script or an inspected text; `urls` absent means the script's
    // SourceLink, DownloadLink and UpdateLink.
    static ScriptSourceKind Classify(const WebService::ScriptDTO* script,
                                     const std::optional<std::vector<std::optional<std::string>>>& urls);

    // The link resolved without the network: GitHub file pages to their raw content, script
    // addresses as they are. For a site page with a script id, `sitePage` tells which lookup the
    // caller must make (and DownloadUrl is left empty). None for an invalid link.
    enum class SitePage : std::uint8_t { None, GreasyFork, ScriptCat };
    struct Resolution {
        ScriptResolvedUrl Resolved;
        SitePage Page = SitePage::None;
        std::string SiteBaseUrl; // GreasyFork: the site to ask
        std::string ScriptId; // the page's script id
        std::vector<std::string> Segments;
    };
    static std::optional<Resolution> ResolveOffline(std::string_view link, const ScriptSites& sites);
    // The conventional code addresses of the site pages, used when the lookup fails.
    static std::string GreasyForkFallbackCodeUrl(std::string_view siteBase, std::string_view id);
    static std::string ScriptCatFallbackCodeUrl(std::string_view base, std::string_view id);
    // The code address named by a site's JSON answer ("code_url"), or none.
    static std::optional<std::string> ReadGreasyForkCodeUrl(std::string_view json);
    // The ScriptCat page address of the segments (up to the one after "script-show-page").
    static std::string ScriptCatPageUrl(std::string_view base, const std::vector<std::string>& segments);
    // The first code link of a ScriptCat page that qualifies for the id, or none.
    static std::optional<std::string> FindScriptCatCodeUrl(std::string_view html, std::string_view base,
                                                           std::string_view id);
};

} // namespace Veyra::Zentrix::Plugins::Accelerator
