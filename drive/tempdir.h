// Scratch folders for the tests and their drivers.
#pragma once

#include <string>

// Called by every test that needs a folder of its own: a fresh empty folder
// under the system's temporary folder, named orvanel-test-XXXXXX; throws
// std::runtime_error, naming the pattern and errno's reason, when mkdtemp
// cannot make it (the test framework reports it as the test's failure).
std::string makeTempDir();
