// SPDX-License-Identifier: GPL-3.0-or-later
// The upload source's validity and its temporary copy: deleted once on disposal, only when the
// source owns it, and never through a link or as a folder.
#include "web-service/models/UploadFileSource.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace Veyra::Zentrix::WebService {
namespace {

namespace fs = std::filesystem;

class UploadFileSourceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "lumora-upload-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path NewFile(const std::string& name) const
    {
        const fs::path path = folder_ / name;
        std::ofstream(path) << "picture";
        return path;
    }

    fs::path folder_;
};

TEST_F(UploadFileSourceTest, APathThatIsNotBlankMakesAValue)
{
    for (const auto& [path, expected] : std::vector<std::pair<std::string, bool>>{
             {"", false}, {" \t\r\n", false}, {"a.png", true}, {" /tmp/x ", true}}) {
        UploadFileSource source;
        source.FilePath = path;
        EXPECT_EQ(source.ExplicitHasValue(), expected) << '"' << path << '"';
    }
    const UploadFileSource fresh;
    EXPECT_EQ(fresh.UploadFileType, UploadFileType::Image);
    EXPECT_FALSE(fresh.IsCache);
    EXPECT_FALSE(fresh.AllowUnconverted);
}

TEST_F(UploadFileSourceTest, DisposingDeletesTheOwnedCopyOnceAndToleratesItsAbsence)
{
    UploadFileSource source;
    source.FilePath = NewFile("copy.png").string();
    source.IsCache = true;
    source.Dispose();
    EXPECT_TRUE(source.IsDisposed());
    EXPECT_FALSE(fs::exists(source.FilePath));

    // A second disposal does nothing, even when a file of that name has come back.
    NewFile("copy.png");
    source.Dispose();
    EXPECT_TRUE(fs::exists(source.FilePath));

    // The owned copy already gone: no failure.
    UploadFileSource gone;
    gone.FilePath = (folder_ / "missing.png").string();
    gone.IsCache = true;
    EXPECT_NO_THROW(gone.Dispose());
}

TEST_F(UploadFileSourceTest, OnlyAnOwnedFileItselfIsDeleted)
{
    UploadFileSource borrowed;
    borrowed.FilePath = NewFile("user.png").string();
    borrowed.Dispose();
    EXPECT_TRUE(fs::exists(borrowed.FilePath));

    // A link is removed as a link; what it points to stays.
    const fs::path target = NewFile("target.png");
    fs::create_symlink(target, folder_ / "link.png");
    UploadFileSource link;
    link.FilePath = (folder_ / "link.png").string();
    link.IsCache = true;
    link.Dispose();
    EXPECT_FALSE(fs::is_symlink(folder_ / "link.png"));
    EXPECT_TRUE(fs::exists(target));

    // A folder at the path is not a temporary copy.
    fs::create_directory(folder_ / "folder");
    UploadFileSource folder;
    folder.FilePath = (folder_ / "folder").string();
    folder.IsCache = true;
    folder.Dispose();
    EXPECT_TRUE(fs::is_directory(folder_ / "folder"));
}

} // namespace
} // namespace Veyra::Zentrix::WebService
