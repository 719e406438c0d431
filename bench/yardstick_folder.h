// The folder a yardstick page is served from (bench/yardstick_page.html,
// bench/first_frame_page.html.in): the page as its index.html, its script
// bench/yardstick.js, and textures from the program's page beside them.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

// Called by the page benchmarks before they start the driver: a new folder
// in the temporary directory named after `name` with the page and the
// textures of ORVANEL_WEB_DIR for which keep(file name) holds. The caller
// removes it; throws std::filesystem::filesystem_error when it cannot be made.
template <typename Keep>
std::filesystem::path makeYardstickFolder(const char* name, const char* page, Keep keep)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / (std::string("orvanel-") + name + "-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(page, folder / "index.html", std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(YARDSTICK_SCRIPT, folder / "yardstick.js", std::filesystem::copy_options::overwrite_existing);
    for (const auto& entry : std::filesystem::directory_iterator(ORVANEL_WEB_DIR))
        if (entry.path().extension() == ".qtx" && keep(entry.path().filename().string()))
            std::filesystem::copy_file(entry.path(), folder / entry.path().filename(),
                                       std::filesystem::copy_options::overwrite_existing);
    return folder;
}
