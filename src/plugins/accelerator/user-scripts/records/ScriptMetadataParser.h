// SPDX-License-Identifier: GPL-3.0-or-later
// The userscript metadata block: the first run of line comments between "// ==UserScript==" and
// "// ==/UserScript==" (markers in any letter case), each "// @key value" entry adding its value
// to the key's list (keys compared ignoring case; localised keys as "key:culture"). A line inside
// the block that is neither a comment nor blank breaks the block, and so does a missing closing
// marker: such a text has no header. Parse turns a text, with what the caller knows of its
// source, into an inspection with its warnings. Static and stateless; any thread; safe on any
// input (fuzzed).
#pragma once

#include "plugins/accelerator/user-scripts/records/ScriptInspection.h"

#include "common/base/system/Ascii.h"
#include "common/base/system/Guid.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Veyra::Zentrix::Plugins::Accelerator {

// Keys in first-seen order with their values in file order; lookups ignore ASCII case. A key is
// found through an index ordered by its lower-cased bytes, so a header of many keys costs n log n.
class ScriptMetadata
{
public:
    void Add(std::string_view key, std::string_view value);
    const std::vector<std::string>* Find(std::string_view key) const;
    bool Empty() const noexcept { return entries_.empty(); }
    std::size_t Size() const noexcept { return entries_.size(); }
    void Clear() noexcept
    {
        entries_.clear();
        index_.clear();
    }

private:
    std::vector<std::pair<std::string, std::vector<std::string>>> entries_;
    // Key (as first seen) to its place in entries_.
    std::map<std::string, std::size_t, Common::Ascii::IgnoreCaseLess> index_;
};

// What the caller knows of a text's source (all optional).
struct ScriptParseOptions {
    std::optional<std::string> SourceFilePath;
    std::optional<ScriptResolvedUrl> ResolvedUrl;
    const std::vector<ScriptRecord>* InstalledScripts = nullptr;
    std::optional<Common::Guid> ScriptId;
    // The culture chain for localised keys, most specific first; absent: the UI culture's.
    std::optional<std::vector<std::string>> Culture;
    ScriptRecord ExistingScript;
};

class ScriptMetadataParser
{
public:
    ScriptMetadataParser() = delete;

    using Options = ScriptParseOptions;

    static ScriptInspectionResult Parse(std::string_view content, const Options& options = {});
    // The map and the header preview (empty when no complete block was found).
    static ScriptMetadata ReadMetadata(std::string_view content, std::string& headerPreview);
    static std::vector<std::string> GetValues(const ScriptMetadata& map, std::initializer_list<std::string_view> keys);
    static std::string GetLocalized(const ScriptMetadata& map, std::string_view key,
                                    const std::vector<std::string>& cultureChain);
    static std::string FirstNonEmpty(std::initializer_list<const std::optional<std::string>*> candidates);
    static ScriptRecord FindExisting(const std::vector<ScriptRecord>* installedScripts,
                                     const std::optional<Common::Guid>& scriptId, std::string_view name,
                                     const std::vector<std::optional<std::string>>& urls);
    static std::vector<ScriptRuleWarning> GetWarnings(bool hasHeader,
                                                      const std::vector<std::string>& effectiveMatchRules,
                                                      const std::vector<std::string>& grants,
                                                      std::string_view updateUrl, std::string_view downloadUrl);
    // The rules of `rules` that reach beyond one site, broadest first (ties in the script's
    // order). A rule is judged by what it matches, not by how it is written: each is tried on
    // addresses of several unrelated hosts made up for this call (random names under common
    // top-level domains, both schemes, a root and a deep path), read as the accelerator reads
    // rules (a "/.../" rule as a regular expression ignoring case, with a bounded match; "*" and
    // "<all_urls>"; "scheme://host/path" with "*" wildcards; other globs against the address or
    // the host). A rule that matches any of them, or whose expression gives up before deciding,
    // reaches beyond one site; its breadth is the number of those addresses it matches.
    static std::vector<std::string> BroadRules(const std::vector<std::string>& rules);
    // A culture name and its parents by dropping the last "-part" ("zh-Hant-TW", "zh-Hant", "zh").
    static std::vector<std::string> CultureChainOf(std::string_view culture);
};

} // namespace Veyra::Zentrix::Plugins::Accelerator
