#include <cstdlib>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

// Keeps per-user files (the token key) inside a temporary folder for the whole run.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    easelry::testing::TempDir home;
#ifdef _WIN32
    _wputenv_s(L"XDG_CONFIG_HOME", home.path().c_str());
#else
    setenv("XDG_CONFIG_HOME", home.path().c_str(), 1);
#endif
    return RUN_ALL_TESTS();
}
