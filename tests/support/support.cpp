/*
 * Makes .qtx files for the tests, and lists those the build names and those this process holds
 * open. qtxBytes does not compare the pixel count with the sides, so files cut short or with extra
 * bytes can be made too.
 */
#include "tests/support/support.h"

#include "tools/qtxfile/qtxfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <sstream>

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // A failed assertion returns from this function only; the calling test goes on unless it
    // checks.
    ASSERT_TRUE(out.good()) << path;
}

std::vector<uint8_t> qtxBytes(uint16_t width, uint16_t height, uint8_t alpha, const std::vector<uint8_t>& pixels)
{
    const std::vector<uint8_t> header = encodeQtxHeader(width, height, alpha);
    std::vector<uint8_t> bytes(header.size() + pixels.size());
    std::copy(header.begin(), header.end(), bytes.begin());
    std::copy(pixels.begin(), pixels.end(), bytes.begin() + std::ptrdiff_t(header.size()));
    return bytes;
}

std::vector<std::string> builtTextureFiles()
{
    std::vector<std::string> files;
    std::istringstream names(ORVANEL_TEXTURE_NAMES);
    std::string name;
    while (names >> name)
        files.push_back(name + ".qtx");
    return files;
}

std::vector<std::string> openTextureFiles()
{
    std::vector<std::string> files;
    DIR* dir = opendir("/proc/self/fd");
    EXPECT_NE(dir, nullptr) << "/proc/self/fd cannot be read, so open files cannot be told";
    // A list that is not empty, so a test expecting no open files cannot pass by accident.
    if (!dir)
        return {"(unknown: no /proc/self/fd)"};
    // The listing includes the descriptor opendir itself holds; that one leads to a folder, so the
    // name check below drops it.
    while (const dirent* item = readdir(dir)) {
        if (item->d_name[0] == '.')
            continue;
        // With an error code, a link that cannot be read is skipped instead of throwing past
        // closedir.
        std::error_code error;
        const std::string target =
            std::filesystem::read_symlink(std::filesystem::path("/proc/self/fd") / item->d_name, error).string();
        // A file removed while open reads as "NAME (deleted)".
        if (!error && (target.ends_with(".qtx") || target.ends_with(".qtx (deleted)")))
            files.push_back(target);
    }
    closedir(dir);
    return files;
}
