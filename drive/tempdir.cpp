/*
 * Makes a uniquely named folder with mkdtemp, which writes the name it chose over the X's in the
 * returned string.
 */
#include "drive/tempdir.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <stdlib.h>

std::string makeTempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "orvanel-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a folder like " + pattern + ": " + std::strerror(errno));
    return pattern;
}
