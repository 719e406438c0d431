// Scratch folders for the tests and their drivers, and the files in them.
#pragma once

#include <string>

// Called by every test that needs a folder of its own: a fresh empty folder
// under the system's temporary folder, named orvanel-test-XXXXXX; throws
// std::runtime_error, naming the pattern and errno's reason, when mkdtemp
// cannot make it (the test framework reports it as the test's failure).
std::string makeTempDir();

// The whole file as bytes in a string; empty when it cannot be read.
std::string fileBytes(const std::string& path);
