/*
 * Starts the desktop application: resolves the data paths, without which it exits with 1, then
 * starts the log, imports earlier settings and loads the current ones, reporting each failure
 * without stopping. It then loads the main QML window, builds its close hooks from the loaded
 * settings, or defaults when they are invalid, and runs the event loop until quit.
 */
#include "main/app.h"

#include <QtQml/qqmlextensionplugin.h>
#include <QApplication>
#include <QMessageBox>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include <fmt/format.h>

#include "data/data_paths.h"
#include "data/log.h"
#include "data/settings.h"
#include "main/platform/desktop.h"
#include "main/window/window_facade.h"
#include "main/window_hooks.h"
#include "main/window_placement.h"

// Links in the statically built QML module so the engine can find it under the qrc import path.
Q_IMPORT_QML_PLUGIN(EaselryPlugin)

namespace easelry::shell {

namespace {

void show_error_box(const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok);
    box.exec();
}

}  // namespace

int run_app(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Easelry");
    QApplication::setApplicationVersion(log::kVersion);

    auto paths = data::resolve_data_paths();
    if (!paths) {
        show_error_box("Easelry could not start", QString::fromStdString(paths.error().text));
        return 1;
    }
    if (auto st = log::init_log(paths->log_file); !st)
        show_error_box("Easelry logging is unavailable", QString::fromStdString(st.error().text));
    if (auto imported = data::import_earlier_settings(*paths); !imported)
        log::error(fmt::format("The earlier settings were not imported: {}", imported.error().text));
    auto settings = data::load_settings(*paths);
    if (!settings) show_error_box("Easelry settings are invalid", QString::fromStdString(settings.error().text));

    // The last window closing does not end the process, so the window may stay in the tray;
    // leaving goes through hooks.quit.
    QApplication::setQuitOnLastWindowClosed(false);
    if (auto look = prepare_application_look(); !look) log::error(look.error().text);
    WindowFacade facade(nullptr);
    facade.setAppVersion(QString::fromLatin1(log::kVersion));
    const data::Settings current = settings ? *settings : data::Settings{};

    QQmlApplicationEngine engine;
    engine.addImportPath("qrc:/qt/qml");
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app, [] { QCoreApplication::exit(1); },
        Qt::QueuedConnection);
    engine.load(QUrl("qrc:/qt/qml/Easelry/MainWindow.qml"));
    // A failed load leaves no root object and ends start-up with 1 here.
    if (engine.rootObjects().isEmpty()) return 1;
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    if (!window) return 1;
    auto desktop = platform::make_desktop();
    CloseHooks hooks;
    // Invalid settings are never overwritten by a placement save.
    if (settings)
        hooks.save_placement = [window, path = paths->settings_file, record = current]() mutable {
            record.window = read_window_placement(*window, record.window);
            if (auto saved = data::save_settings(path, record); !saved) log::error(saved.error().text);
        };
    // The rotation flag is read once at start-up; later changes to it are not seen by this hook.
    hooks.stay_in_tray = [rotation = current.rotation_enabled] { return rotation; };
    hooks.quit = [] { QCoreApplication::quit(); };
    open_main_window(*window, current, *desktop, std::move(hooks));
    return app.exec();
}

}  // namespace easelry::shell
