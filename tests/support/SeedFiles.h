#pragma once

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

// The files of a fuzzer's seed directory, for tests that restore each one.
namespace lumbrek_test
{
inline std::vector<std::string> seedFileNames (const std::filesystem::path& directory)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator (directory))
        if (entry.is_regular_file())
            names.push_back (entry.path().filename().string());
    std::sort (names.begin(), names.end());
    return names;
}

// A file name as a test name: letters and digits, the rest '_'.
inline std::string testNameOf (std::string fileName)
{
    std::replace_if (fileName.begin(), fileName.end(), [] (char c) { return ! std::isalnum (static_cast<unsigned char> (c)); }, '_');
    return fileName;
}
} // namespace lumbrek_test
