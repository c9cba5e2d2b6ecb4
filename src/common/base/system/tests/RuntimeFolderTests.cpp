// SPDX-License-Identifier: GPL-3.0-or-later
// The private runtime folder and the lock paths in it, against the real file system.
#include "common/base/system/RuntimeFolder.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace Veyra::Common;
namespace fs = std::filesystem;

namespace {

// Sets an environment variable for the test's lifetime.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name)
    {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        Set(value);
    }
    ~ScopedEnv() { Set(old_); }

private:
    void Set(const std::optional<std::string>& value)
    {
        if (value) {
            ::setenv(name_, value->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    const char* name_;
    std::optional<std::string> old_;
};

class RuntimeFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "lumora-runtime-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        ASSERT_EQ(::mkdir(Path("run").c_str(), 0700), 0);
        ASSERT_EQ(::mkdir(Path("tmp").c_str(), 0700), 0);
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    std::string Path(const std::string& name) const { return root_ + "/" + name; }
    std::string Fallback() const { return Path("tmp") + "/lumora-runtime-" + std::to_string(::geteuid()); }

    std::string root_;
};

mode_t ModeOf(const std::string& path)
{
    struct stat status = {};
    return ::lstat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

TEST_F(RuntimeFolderTest, XdgRuntimeDirWhenPrivateElseOurFolderInTheTemporaryFolder)
{
    ASSERT_EQ(::mkdir(Path("open").c_str(), 0755), 0);
    ASSERT_EQ(::symlink(Path("run").c_str(), Path("link").c_str()), 0);
    const ScopedEnv tmp("TMPDIR", Path("tmp") + "//./");
    struct Case {
        std::optional<std::string> runtime;
        std::string expected;
    };
    const Case cases[] = {
        {Path("run"), Path("run")},   {Path("run") + "/", Path("run")}, {Path("open"), Fallback()}, // others may enter
        {Path("link"), Fallback()}, // a link, not a folder
        {"relative/run", Fallback()}, {Path("missing"), Fallback()},    {std::nullopt, Fallback()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.runtime.value_or("<unset>"));
        const ScopedEnv runtime("XDG_RUNTIME_DIR", c.runtime);
        FileResult<std::string> folder = PrivateRuntimeFolder();
        ASSERT_TRUE(folder) << folder.Error().Message;
        EXPECT_EQ(folder.Value(), c.expected);
    }
    EXPECT_EQ(ModeOf(Fallback()), 0700u);
}

TEST_F(RuntimeFolderTest, OurFolderIsMadePrivateAndRefusedWhenNotOurs)
{
    const ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
    const ScopedEnv tmp("TMPDIR", Path("tmp"));
    ASSERT_EQ(::mkdir(Fallback().c_str(), 0777), 0);
    ASSERT_EQ(::chmod(Fallback().c_str(), 0777), 0);
    FileResult<std::string> folder = PrivateRuntimeFolder();
    ASSERT_TRUE(folder) << folder.Error().Message;
    EXPECT_EQ(ModeOf(Fallback()), 0700u);

    // Planted as a link (to a private folder of ours, even), as a file, or made first by another
    // user: never used; the person's own folder in their home takes its place, the same one for
    // every process of theirs. Without a home to go to, refused.
    const std::string home = Path("home") + "/.lumora-runtime";
    ASSERT_EQ(::mkdir(Path("home").c_str(), 0755), 0);
    ASSERT_EQ(::rmdir(Fallback().c_str()), 0);
    ASSERT_EQ(::symlink(Path("run").c_str(), Fallback().c_str()), 0);
    {
        const ScopedEnv noHome("HOME", std::nullopt);
        EXPECT_EQ(PrivateRuntimeFolder().Errno(), EACCES);
    }
    const ScopedEnv homeEnv("HOME", Path("home"));
    EXPECT_EQ(PrivateRuntimeFolder().Value(), home);
    EXPECT_EQ(ModeOf(home), 0700u);
    EXPECT_TRUE(fs::is_symlink(Fallback())) << "the planted link is left alone";
    ASSERT_EQ(::unlink(Fallback().c_str()), 0);
    ASSERT_TRUE(std::ofstream(Fallback()).good());
    EXPECT_EQ(PrivateRuntimeFolder().Value(), home);
    if (::geteuid() == 0) {
        ASSERT_EQ(::unlink(Fallback().c_str()), 0);
        ASSERT_EQ(::mkdir(Fallback().c_str(), 0700), 0);
        ASSERT_EQ(::chown(Fallback().c_str(), 65534, 65534), 0);
        EXPECT_EQ(PrivateRuntimeFolder().Value(), home);
        EXPECT_EQ(PrivateSocketFolder("lumora_0123abcd").Value(), home);
    }
}

TEST_F(RuntimeFolderTest, SocketsOfADeepRuntimeFolderGoToAShortPrivateFolder)
{
    const std::string deep = root_ + "/" + std::string(150 - root_.size() - 1, 'd');
    ASSERT_EQ(deep.size(), 150u);
    ASSERT_EQ(::mkdir(deep.c_str(), 0700), 0);
    const std::string shorter = "/tmp/lumora-runtime-" + std::to_string(::geteuid());
    const std::string name = "lumora_0123abcd";

    const ScopedEnv tmp("TMPDIR", Path("tmp"));
    {
        const ScopedEnv runtime("XDG_RUNTIME_DIR", Path("run"));
        FileResult<std::string> folder = PrivateSocketFolder(name);
        ASSERT_TRUE(folder) << folder.Error().Message;
        EXPECT_EQ(folder.Value(), Path("run"));
    }
    const ScopedEnv runtime("XDG_RUNTIME_DIR", deep);
    FileResult<std::string> folder = PrivateSocketFolder(name);
    ASSERT_TRUE(folder) << folder.Error().Message;
    EXPECT_EQ(folder.Value(), shorter);
    EXPECT_EQ(ModeOf(shorter), 0700u);
    // The same name finds the same folder again: both ends of a socket meet.
    EXPECT_EQ(PrivateSocketFolder(name).Value(), shorter);
    EXPECT_EQ(PrivateSocketFolder(std::string(100, 'n')).Errno(), ENAMETOOLONG);
}

TEST_F(RuntimeFolderTest, LockPathsFollowTheFileNotThePath)
{
    const ScopedEnv runtime("XDG_RUNTIME_DIR", Path("run"));
    fs::create_directories(Path("steam/sub"));
    ASSERT_TRUE(std::ofstream(Path("steam/registry.vdf")).good());
    ASSERT_EQ(::symlink(Path("steam").c_str(), Path("dotsteam").c_str()), 0);
    ASSERT_EQ(::symlink(Path("steam/registry.vdf").c_str(), Path("link.vdf").c_str()), 0);

    const auto lock = [](const std::string& target) {
        FileResult<std::string> path = LockPathFor(target);
        EXPECT_TRUE(path) << path.Error().Message;
        return path ? path.Value() : std::string();
    };
    const std::string real = lock(Path("steam/registry.vdf"));
    EXPECT_EQ(fs::path(real).parent_path(), fs::path(Path("run")));
    EXPECT_EQ(fs::path(real).filename().string().rfind("lumora-registry.vdf-", 0), 0u) << real;
    EXPECT_EQ(fs::path(real).filename().string().size(), std::string("lumora-registry.vdf-").size() + 16 + 5);
    // The same file by other paths: one lock.
    EXPECT_EQ(lock(Path("dotsteam/registry.vdf")), real);
    EXPECT_EQ(lock(Path("link.vdf")), lock(Path("steam/sub/../registry.vdf")));
    EXPECT_EQ(lock(Path("link.vdf")), real);
    // A file not there yet goes by its folder; other files get other locks.
    EXPECT_EQ(lock(Path("dotsteam/new.vdf")), lock(Path("steam/new.vdf")));
    EXPECT_NE(lock(Path("steam/new.vdf")), real);
    EXPECT_NE(lock(Path("steam/sub/registry.vdf")), real);
    // Odd names are kept readable and short.
    const std::string odd = fs::path(lock(Path("steam/") + std::string(100, 'x') + " \xC3\xA9.vdf")).filename();
    EXPECT_EQ(odd, "lumora-" + std::string(64, 'x') + "-" + odd.substr(7 + 64 + 1, 16) + ".lock");
    EXPECT_EQ(LockPathFor(Path("missing/registry.vdf")).Errno(), ENOENT);

    // Two holders of the same file's lock, by different paths, contend; other files' do not.
    FileResult<FileLock> held = LockFile(lock(Path("link.vdf")));
    ASSERT_TRUE(held);
    EXPECT_EQ(LockFile(lock(Path("dotsteam/registry.vdf"))).Errno(), EWOULDBLOCK);
    EXPECT_TRUE(LockFile(lock(Path("steam/sub/registry.vdf"))));
    // Nothing was written beside the files.
    EXPECT_EQ(std::distance(fs::directory_iterator(Path("steam")), fs::directory_iterator()), 2);
}

} // namespace
