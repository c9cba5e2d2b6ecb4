// SPDX-License-Identifier: GPL-3.0-or-later
// A Steam folder in a temporary directory whose app-info cache is written by the project's own
// writer, with the installation service over it.
#pragma once

#include "common/base/system/File.h"
#include "steam-client/formats/AppInfoFile.h"
#include "steam-client/local/SteamServiceImpl.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace GameListTest {

namespace fs = std::filesystem;

// One app to put into the fake cache. Type is the text stored there, such as "Game" or "DLC", and
// Launch may be empty.
struct CacheApp {
    std::uint32_t Id;
    std::string Name;
    std::string Type;
    std::vector<std::pair<std::string, std::string>> Launch; // executable, arguments
};

class FakeSteamTree
{
public:
    FakeSteamTree()
    {
        std::string pattern = (fs::temp_directory_path() / "game-list-XXXXXX").string();
        // mkdtemp replaces the X's in the buffer itself, so pattern holds the real path
        // afterwards. Each tree gets a folder of its own, and tests can run side by side.
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp");
        root_ = pattern;
        steam_ = (root_ / "Steam").string();
        for (const char* folder : {"steamapps", "appcache", "config"})
            fs::create_directories(fs::path(steam_) / folder);
        // Both callbacks capture this object, so the tree must stay where it is and outlive every
        // service that uses these settings.
        settings_.SteamProgramPath = [this] {
            return std::optional<QString>(QString::fromStdString(steam_ + "/steam.sh"));
        };
        // The data folder lies inside the temporary tree too, so it is removed along with it.
        settings_.AppDataDirectory = [this] { return QString::fromStdString((root_ / "data").string()); };
    }
    ~FakeSteamTree()
    {
        // The error code overload keeps the destructor from throwing when something cannot be
        // removed.
        std::error_code error;
        fs::remove_all(root_, error);
    }

    // Writes the cache as Steam does (no edits in it).
    void WriteCache(const std::vector<CacheApp>& apps) const
    {
        using namespace Veyra::SteamClient;
        // Every call builds a whole new file from the given apps alone, so calling it again drops
        // whatever was written into the cache in between.
        LegacyAppInfoWriter writer(AppInfoMagic29, 1);
        for (const CacheApp& app : apps) {
            SteamAppPropertyTable root;
            SteamAppPropertyTable& appinfo = root.GetOrAddTable("appinfo");
            SteamAppPropertyTable& common = appinfo.GetOrAddTable("common");
            common.SetPropertyValue("name", SteamAppPropertyType::String, app.Name);
            common.SetPropertyValue("type", SteamAppPropertyType::String, app.Type);
            SteamAppPropertyTable& launch = appinfo.GetOrAddTable("config").GetOrAddTable("launch");
            // Launch entries are tables named by their position: two items become "0" and "1". An
            // app without any still gets an empty "launch" table.
            for (std::size_t i = 0; i < app.Launch.size(); ++i) {
                SteamAppPropertyTable& entry = launch.GetOrAddTable(std::to_string(i));
                entry.SetPropertyValue("executable", SteamAppPropertyType::String, app.Launch[i].first);
                entry.SetPropertyValue("arguments", SteamAppPropertyType::String, app.Launch[i].second);
            }
            writer.Add(app.Id, {}, 1, root);
        }
        const fs::path path = fs::path(steam_) / "appcache" / "appinfo.vdf";
        // An exception stops the test at its set-up, before it could go on with a missing or older
        // cache.
        if (!Veyra::Common::ReplaceFileAtomically(path.string(), writer.Finish()).Ok())
            throw std::runtime_error("write cache");
    }

    const std::string& SteamDir() const { return steam_; }
    fs::path Root() const { return root_; }
    // Gives the tree's own settings, not a copy, so a test can change them before it builds a
    // service.
    Veyra::SteamClient::SteamServiceImpl::Settings& Settings() { return settings_; }

private:
    fs::path root_;
    std::string steam_;
    Veyra::SteamClient::SteamServiceImpl::Settings settings_;
};

} // namespace GameListTest
