// SPDX-License-Identifier: GPL-3.0-or-later
// Whole-file helpers of the switcher tests (fake launcher trees in temporary folders).
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace GameAccountTest {

inline void Write(const std::filesystem::path& path, const std::string& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string Read(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace GameAccountTest
