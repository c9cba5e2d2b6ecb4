// SPDX-License-Identifier: GPL-3.0-or-later
// Writing app edits into Steam's app-info cache. A cache file is never changed in place: each file
// that needs a change gets a stage - a new file beside it ("<file>.<32 hex digits>.tmp") built
// from the old one with only the edited records re-encoded (untouched bytes copied as they are),
// then read back and checked. Only when every file is staged, and the caller's last check agrees,
// are the stages swapped in: the old file first gets a second name "<file>.<hex>.bak" (a hard
// link, else a whole copy), then the stage is renamed over it in one step, so the cache file is
// never missing; a failure on the way puts every replaced file back from its backup. Strings of a
// key table that no record uses any more and that this program added (keys an edit added, then
// undone) are dropped; Steam's own strings stay, used or not: each edited record keeps the count
// of Steam's table from before the first write ("steam_edit/zentrix_string_count").
//
// Guarantees: a failure before the swap leaves every cache file untouched and removes the stage
// files; a failure during the swap restores the files already replaced (byte for byte); backups
// stay behind only when a restore itself fails (reported) or the process is killed, and
// RecoverAppInfoWorkFiles clears those at the next start. One rewrite at a time per process.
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

// Swaps every stage in (the source gets its backup name as a second name or a whole copy, then
// the stage is renamed over it in one step), then deletes the backups. On failure restores the
// replaced sources and rethrows; when a restore fails too, AggregateException
// "Steam appinfo replacement and rollback failed." holding the first failure and the restore
// failures.
void CommitAppInfoStages(std::vector<AppInfoWriteStage>& stages);

// What RecoverAppInfoWorkFiles did.
struct AppInfoRecovery {
    // Stage files, backups and partial backup copies removed.
    std::size_t RemovedWorkFiles = 0;
    // Cache files put back from their backups.
    std::vector<std::string> Restored;
};

// Clears what a rewrite stopped by a kill or a crash left in the Steam folder's cache folders
// (and where a linked "appinfo.vdf" ends): its stage files and partial backup copies are removed;
// a backup whose cache file is missing is put back; a backup of a replaced file is put back too
// when stage files show that a change of several files stopped midway (so the cache is as before
// that change), else removed. While Steam runs nothing is put back, and a change of several files
// stopped midway is left as it is (its stages and backups) for a start with Steam closed. Only
// this program's work file names are touched.
AppInfoRecovery RecoverAppInfoWorkFiles(const std::string& steamPath, bool steamRunning);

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
