#include <cstdlib>

#include <QtQml/qqmlextensionplugin.h>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

Q_IMPORT_QML_PLUGIN(EaselryPlugin)

// One Qt application for the whole run, offscreen, with per-user files (the token key)
// kept inside a temporary folder.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    easelry::testing::TempDir home;
    setenv("XDG_CONFIG_HOME", home.path().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
