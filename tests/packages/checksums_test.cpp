// The release's checksum file: it names every package this build makes,
// and each package still has the checksum written there.
#include "tests/packages/command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;

TEST(Checksums, Sha256SumsNamesEveryPackageAndVerifies)
{
    const std::string sums = ORVANEL_PACKAGES_DIR "/SHA256SUMS";
    ASSERT_TRUE(fs::exists(sums)) << sums << " was not made";
    std::set<std::string> named;
    for (const std::string& line : textLines(fileBytes(sums))) {
        // "checksum  name": 64 hex digits, two spaces (text mode), the name.
        ASSERT_GT(line.size(), 66u) << line;
        EXPECT_EQ(line.find_first_not_of("0123456789abcdef"), 64u) << line;
        EXPECT_EQ(line.substr(64, 2), "  ") << line;
        EXPECT_TRUE(named.insert(line.substr(66)).second) << "named twice: " << line;
    }
    std::set<std::string> packages;
    std::istringstream names(ORVANEL_PACKAGE_NAMES);
    for (std::string name; names >> name;)
        packages.insert(name);
    EXPECT_EQ(named, packages);

    // As a person checks a download.
    const CommandResult check = runCommand({"sha256sum", "--check", "--strict", "SHA256SUMS"}, ORVANEL_PACKAGES_DIR);
    EXPECT_TRUE(check.ran && check.code == 0) << check.output;
}

} // namespace
