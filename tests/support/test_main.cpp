#include <cstdlib>

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#ifdef EASELRY_TEST_IN_NETWORK_NAMESPACE
#include "support/network_namespace.h"
#endif

// Keeps per-user files (the token key) inside a temporary folder for the whole run.
int main(int argc, char** argv) {
#ifdef EASELRY_TEST_IN_NETWORK_NAMESPACE
    if (auto exit_code = easelry::testing::enter_private_network(argv)) return *exit_code;
#endif
    ::testing::InitGoogleTest(&argc, argv);
    easelry::testing::TempDir home;
#ifdef _WIN32
    _wputenv_s(L"XDG_CONFIG_HOME", home.path().c_str());
#else
    setenv("XDG_CONFIG_HOME", home.path().c_str(), 1);
#endif
    return RUN_ALL_TESTS();
}
