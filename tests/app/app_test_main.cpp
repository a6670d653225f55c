#include <QtQml/qqmlextensionplugin.h>
#include <QApplication>

#include <gtest/gtest.h>

#include "app/program_window.h"
#include "main/window_hooks.h"
#include "support/temp_dir.h"
#ifdef EASELRY_TEST_IN_NETWORK_NAMESPACE
#include "support/network_namespace.h"
#endif

Q_IMPORT_QML_PLUGIN(EaselryPlugin)

// One application for the run, offscreen, with the window's fonts and style, and
// per-user files kept inside a temporary folder.
int main(int argc, char** argv) {
#ifdef EASELRY_TEST_IN_NETWORK_NAMESPACE
    if (auto exit_code = easelry::testing::enter_private_network(argv)) return *exit_code;
#endif
    ::testing::InitGoogleTest(&argc, argv);
    easelry::testing::TempDir home;
    easelry::testing::use_offscreen_platform(home.path());
    QApplication app(argc, argv);
    if (auto look = easelry::shell::prepare_application_look(); !look) {
        fprintf(stderr, "%s\n", look.error().text.c_str());
        return 1;
    }
    return RUN_ALL_TESTS();
}
