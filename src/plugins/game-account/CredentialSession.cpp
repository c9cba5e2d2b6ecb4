// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/game-account/CredentialSession.h"

#include "common/base/system/Ascii.h"
#include "common/base/system/File.h"

#include <QByteArray>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace Veyra::Zentrix::Plugins::GameAccount {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

constexpr std::string_view LegacyPrefix = "LegacyGeneric:target=";
constexpr std::size_t MaxBlob = 2560;

void Wipe(std::string& bytes)
{
    std::fill(bytes.begin(), bytes.end(), '\0');
    bytes.clear();
}

void WipeFiles(std::map<std::string, std::string>& files)
{
    for (auto& [name, bytes] : files) {
        Wipe(bytes);
    }
    files.clear();
}

std::string_view TrimView(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

std::string NormalTarget(std::string_view target)
{
    target = TrimView(target);
    if (Veyra::Common::Ascii::StartsWithIgnoreCase(target, LegacyPrefix)) {
        target = TrimView(target.substr(LegacyPrefix.size()));
    }
    return Veyra::Common::Ascii::ToLower(target);
}

std::string Base64(const std::string& bytes)
{
    return QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size())).toBase64().toStdString();
}

std::string FromBase64(const std::string& text)
{
    const auto decoded =
        QByteArray::fromBase64Encoding(QByteArray::fromStdString(text), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        throw std::runtime_error("The snapshot holds bytes that are not Base64");
    }
    return decoded.decoded.toStdString();
}

bool ValidCredential(const CredentialSessionCredential& credential, const std::string& target)
{
    return TargetMatches(credential.TargetName, target) && !credential.Blob.empty() &&
           credential.Blob.size() <= MaxBlob && credential.Persist >= 1 && credential.Persist <= 3;
}

// The files of the session folder within the limits; none (with `error`) when it breaks one.
std::optional<std::map<std::string, std::string>> ReadSessionFiles(const CredentialSessionConfig& config,
                                                                   std::string& error)
{
    std::map<std::string, std::string> files;
    std::error_code ec;
    if (!fs::exists(config.SessionFolder, ec)) {
        return files;
    }
    std::size_t total = 0;
    std::size_t entries = 0;
    for (const auto& entry : fs::directory_iterator(config.SessionFolder, ec)) {
        const auto name = entry.path().filename().string();
        if (++entries > config.Limits.MaxEntries) {
            error = "The session folder holds too many entries";
        } else if (!entry.is_regular_file(ec) || entry.is_symlink(ec)) {
            error = "The session folder holds something that is not a file: " + name;
        } else if (!IsValidSessionFileName(name)) {
            error = "The session folder holds a file with an unusable name: " + name;
        } else {
            Veyra::Common::RegularFileOptions options;
            options.MaxSize = config.Limits.MaxFileSize;
            options.NoFollow = true;
            auto bytes = Veyra::Common::ReadRegularFile(entry.path().string(), options);
            if (!bytes) {
                error = bytes.Error().Message;
            } else if ((total += bytes.Value().size()) > config.Limits.MaxTotalSize) {
                Wipe(bytes.Value());
                error = "The session's files are too large";
            } else {
                files.emplace(name, std::move(bytes.Value()));
                continue;
            }
        }
        WipeFiles(files);
        return std::nullopt;
    }
    if (ec) {
        error = "Cannot read the session folder: " + ec.message();
        return std::nullopt;
    }
    return files;
}

bool WithinLimits(const std::map<std::string, std::string>& files, const CredentialSessionLimits& limits)
{
    std::size_t total = 0;
    for (const auto& [name, bytes] : files) {
        if (!IsValidSessionFileName(name) || bytes.size() > limits.MaxFileSize) {
            return false;
        }
        total += bytes.size();
    }
    return files.size() <= limits.MaxEntries && total <= limits.MaxTotalSize;
}

// Replaces the folder's files by `files`; false (with `error`) at the first failure.
bool ReplaceFolderFiles(const std::string& folder, const std::map<std::string, std::string>& files, std::string& error)
{
    std::error_code ec;
    fs::create_directories(folder, ec);
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const auto name = entry.path().filename().string();
        if (!files.contains(name) && !fs::remove(entry.path(), ec) && ec) {
            error = "Cannot delete '" + entry.path().string() + "': " + ec.message();
            return false;
        }
    }
    for (const auto& [name, bytes] : files) {
        auto written = Veyra::Common::ReplaceFileAtomically((fs::path(folder) / name).string(), bytes);
        if (!written) {
            error = written.Error().Message;
            return false;
        }
    }
    return true;
}

} // namespace

bool IsValidSessionFileName(std::string_view name)
{
    if (TrimView(name).empty() || name == "." || name == ".." || name.size() >= 256 || name.back() == '.' ||
        name.back() == ' ') {
        return false;
    }
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || std::string_view("\"*/:<>?\\|").find(c) != std::string_view::npos) {
            return false;
        }
    }
    return true;
}

bool IsValidAccountId(std::string_view id)
{
    if (id.empty() || id.size() > 128) {
        return false;
    }
    return std::none_of(id.begin(), id.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x21 || u == 0x7F;
    });
}

bool TargetMatches(std::string_view a, std::string_view b)
{
    const auto left = NormalTarget(a);
    return !left.empty() && left == NormalTarget(b);
}

std::string SerializeSnapshot(const CredentialSessionSnapshot& snapshot)
{
    const auto optionalText = [](const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); };
    Json files = Json::object();
    for (const auto& [name, bytes] : snapshot.AuthFiles) {
        files[name] = Base64(bytes);
    }
    Json credential = Json::object();
    credential["TargetName"] = snapshot.Credential.TargetName;
    credential["UserName"] = optionalText(snapshot.Credential.UserName);
    credential["TargetAlias"] = optionalText(snapshot.Credential.TargetAlias);
    credential["Comment"] = optionalText(snapshot.Credential.Comment);
    credential["Persist"] = snapshot.Credential.Persist;
    credential["Blob"] = Base64(snapshot.Credential.Blob);
    Json root = Json::object();
    root["Version"] = snapshot.Version;
    root["UniqueId"] = snapshot.UniqueId;
    root["Credential"] = std::move(credential);
    root["AuthFiles"] = std::move(files);
    auto text = root.dump();
    // The document's own copies of the secrets.
    for (auto& [name, value] : root["AuthFiles"].items()) {
        Wipe(value.get_ref<std::string&>());
    }
    Wipe(root["Credential"]["Blob"].get_ref<std::string&>());
    return text;
}

CredentialSessionSnapshot ParseSnapshot(std::string_view json)
{
    auto root = Json::parse(json.begin(), json.end(), nullptr, false);
    if (!root.is_object()) {
        throw std::runtime_error("The snapshot is not a JSON object");
    }
    CredentialSessionSnapshot snapshot;
    const auto text = [](const Json& node, const char* name) -> std::optional<std::string> {
        const auto it = node.find(name);
        if (it == node.end() || it->is_null()) {
            return std::nullopt;
        }
        if (!it->is_string()) {
            throw std::runtime_error(std::string("The snapshot's ") + name + " is not text");
        }
        return it->get<std::string>();
    };
    if (const auto it = root.find("Version"); it != root.end()) {
        if (!it->is_number_integer()) {
            throw std::runtime_error("The snapshot's Version is not a number");
        }
        snapshot.Version = it->get<std::int32_t>();
    }
    if (snapshot.Version != 1) {
        throw std::runtime_error("The snapshot has an unknown version");
    }
    snapshot.UniqueId = text(root, "UniqueId").value_or("");
    if (const auto it = root.find("Credential"); it != root.end() && !it->is_null()) {
        if (!it->is_object()) {
            throw std::runtime_error("The snapshot's Credential is not an object");
        }
        auto& credential = snapshot.Credential;
        credential.TargetName = text(*it, "TargetName").value_or("");
        credential.UserName = text(*it, "UserName");
        credential.TargetAlias = text(*it, "TargetAlias");
        credential.Comment = text(*it, "Comment");
        if (const auto persist = it->find("Persist"); persist != it->end()) {
            if (!persist->is_number_unsigned()) {
                throw std::runtime_error("The snapshot's Persist is not a number");
            }
            credential.Persist = persist->get<std::uint32_t>();
        }
        credential.Blob = FromBase64(text(*it, "Blob").value_or(""));
    }
    if (const auto it = root.find("AuthFiles"); it != root.end() && !it->is_null()) {
        if (!it->is_object()) {
            throw std::runtime_error("The snapshot's AuthFiles is not an object");
        }
        for (const auto& [name, value] : it->items()) {
            if (!value.is_string()) {
                throw std::runtime_error("The snapshot holds a file that is not Base64 text");
            }
            snapshot.AuthFiles[name] = FromBase64(value.get<std::string>());
        }
    }
    return snapshot;
}

void WipeSnapshot(CredentialSessionSnapshot& snapshot)
{
    Wipe(snapshot.Credential.Blob);
    WipeFiles(snapshot.AuthFiles);
}

bool TrySaveSession(const CredentialSessionConfig& config, const std::string& accountFolder,
                    const std::string& expectedId, ICredentialSessionBackend& backend, std::string& error)
{
    if (!IsValidAccountId(expectedId) || !IsValidSessionFileName(config.SnapshotFile)) {
        error = "The account id or the snapshot's name cannot be used";
        return false;
    }
    auto files = ReadSessionFiles(config, error);
    if (!files) {
        return false;
    }
    CredentialSessionSnapshot snapshot;
    snapshot.UniqueId = expectedId;
    snapshot.AuthFiles = std::move(*files);
    auto credential = backend.TryReadCredential(config.Target);
    if (!credential || !ValidCredential(*credential, config.Target)) {
        if (credential) {
            Wipe(credential->Blob);
        }
        WipeSnapshot(snapshot);
        error = "The launcher's credential is missing or cannot be used";
        return false;
    }
    snapshot.Credential = std::move(*credential);
    auto plain = SerializeSnapshot(snapshot);
    WipeSnapshot(snapshot);
    std::string sealed;
    try {
        sealed = backend.Protect(plain);
    } catch (const std::exception& failure) {
        Wipe(plain);
        error = failure.what();
        return false;
    }
    Wipe(plain);
    std::error_code ec;
    fs::create_directories(accountFolder, ec);
    auto written =
        Veyra::Common::ReplaceFileAtomically((fs::path(accountFolder) / config.SnapshotFile).string(), sealed);
    if (!written) {
        error = written.Error().Message;
        return false;
    }
    return true;
}

std::optional<CredentialSessionSnapshot>
TryLoadValidatedSnapshot(const CredentialSessionConfig& config, const std::string& accountFolder,
                         const std::string& expectedId, ICredentialSessionBackend& backend, std::string& error)
{
    Veyra::Common::RegularFileOptions options;
    options.MaxSize = config.Limits.MaxSnapshotFile;
    options.NoFollow = true;
    auto sealed = Veyra::Common::ReadRegularFile((fs::path(accountFolder) / config.SnapshotFile).string(), options);
    if (!sealed) {
        error = sealed.Error().Message;
        return std::nullopt;
    }
    std::string plain;
    try {
        plain = backend.Unprotect(sealed.Value());
        auto snapshot = ParseSnapshot(plain);
        Wipe(plain);
        if (snapshot.UniqueId != expectedId || !ValidCredential(snapshot.Credential, config.Target) ||
            !WithinLimits(snapshot.AuthFiles, config.Limits)) {
            WipeSnapshot(snapshot);
            error = "The saved session is damaged or belongs to another account";
            return std::nullopt;
        }
        return snapshot;
    } catch (const std::exception& failure) {
        Wipe(plain);
        error = failure.what();
        return std::nullopt;
    }
}

bool TryApplySession(const CredentialSessionConfig& config, const CredentialSessionSnapshot* snapshot,
                     ICredentialSessionBackend& backend, std::string& error)
{
    // The state to go back to.
    auto previousFiles = ReadSessionFiles(config, error);
    if (!previousFiles) {
        return false;
    }
    auto previousCredential = backend.TryReadCredential(config.Target);
    const auto wipePrevious = [&] {
        WipeFiles(*previousFiles);
        if (previousCredential) {
            Wipe(previousCredential->Blob);
        }
    };
    const std::map<std::string, std::string> none;
    bool ok = ReplaceFolderFiles(config.SessionFolder, snapshot ? snapshot->AuthFiles : none, error);
    if (ok) {
        try {
            if (snapshot) {
                backend.WriteCredential(snapshot->Credential);
            } else {
                backend.DeleteCredential(config.Target);
            }
        } catch (const std::exception& failure) {
            error = failure.what();
            ok = false;
        }
    }
    if (!ok) {
        std::string ignored;
        ReplaceFolderFiles(config.SessionFolder, *previousFiles, ignored);
        try {
            if (previousCredential) {
                backend.WriteCredential(*previousCredential);
            } else {
                backend.DeleteCredential(config.Target);
            }
        } catch (const std::exception&) {
            // The folder is back; the first failure is the one reported.
        }
    }
    wipePrevious();
    return ok;
}

} // namespace Veyra::Zentrix::Plugins::GameAccount
