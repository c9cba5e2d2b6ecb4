// SPDX-License-Identifier: GPL-3.0-or-later
// Writing app edits into Steam's app-info cache. A cache file is never changed in place: each file
// that needs a change gets a stage - a new file beside it ("<file>.<32 hex digits>.tmp") built
// from the old one with only the edited records re-encoded (untouched bytes copied as they are),
// then read back and checked. Only when every file is staged, and the caller's last check agrees,
// are the stages swapped in, each keeping the old file as "<file>.<hex>.bak" until all are in; a
// failure on the way puts every replaced file back from its backup.
//
// Guarantees: a failure before the swap leaves every cache file untouched and removes the stage
// files; a failure during the swap restores the files already replaced (byte for byte); backups
// stay behind only when a restore itself fails (reported). One rewrite at a time per process.
// Not guaranteed: protection against a Steam that writes the cache meanwhile (callers check that
// Steam is closed; sources whose size or modification time changed since staging are refused).
#pragma once

#include "steam-client/formats/AppEdit.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace Veyra::SteamClient {

// One cache file being rewritten.
struct AppInfoWriteStage {
    std::string SourcePath;
    std::string WorkPath; // SourcePath + "." + 32 lower-case hex digits; empty until staged
    std::int64_t SourceLength = -1;
    std::timespec SourceModified{};

    std::string StagePath() const { return WorkPath + ".tmp"; }
    std::string BackupPath() const { return WorkPath + ".bak"; }
    // Records the source's length and modification time.
    void RecordSource();
    // IOException "Steam appinfo cache changed while staging '<source>'." when the source is gone
    // or its length or modification time differ from the recorded ones.
    void CheckSource() const;
};

// Stage a legacy "appinfo.vdf" or a shard: true when a stage file was written and checked; false
// when no record needed a change (no stage file exists then). Failures throw (InvalidDataException
// with the format's messages, IOException); the stage file is removed then.
bool StageLegacyAppInfo(AppInfoWriteStage& stage, const SteamAppEdits& edits);
bool StageAppInfoShard(AppInfoWriteStage& stage, const SteamAppEdits& edits);

// Swaps every stage in (source -> backup, stage -> source), then deletes the backups. On failure
// restores the replaced sources and rethrows; when a restore fails too, AggregateException
// "Steam appinfo replacement and rollback failed." holding the first failure and the restore
// failures.
void CommitAppInfoStages(std::vector<AppInfoWriteStage>& stages);

// The shard files of a Steam folder ("appcache/appinfo/appinfo_XX.vdf", XX hexadecimal), in
// directory order; empty when the folder is missing.
std::vector<std::string> EnumerateAppInfoShards(const std::string& steamPath);

// Stages every cache file of the Steam folder with the edits (the shards when any exists, else
// the legacy file), asks canCommit once, and commits. True when files were committed; false for
// no edits, nothing to change, a refusal of canCommit, or shards appearing during a legacy
// rewrite. Failures throw; no file is left changed by a failure before the commit.
bool RewriteAppInfoCache(const std::string& steamPath, const SteamAppEdits& edits,
                         const std::function<bool()>& canCommit);

} // namespace Veyra::SteamClient
