#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <cstdio>

#include <atomic>
#include <memory>

#include "app/screenshot_states.h"
#include "main/dialogs/dialogs.h"
#include "main/handlers/handler_env.h"
#include "main/images/tv_thumbnail_provider.h"
#include "main/registrations.h"
#include "main/status_line.h"
#include "main/window/dialog_state.h"
#include "main/window/hint_state.h"
#include "main/window/theme.h"
#include "main/window/window_facade.h"
#include "main/window_hooks.h"
#include "support/fake_desktop.h"
#include "worker/command_channel.h"

Q_IMPORT_QML_PLUGIN(EaselryPlugin)

using namespace easelry;

namespace {

// True while an image of the window is still being decoded (Image.Loading).
bool images_loading(const QQuickItem* item) {
    if (item->inherits("QQuickImageBase") && item->property("status").toInt() == 2) return true;
    for (const QQuickItem* child : item->childItems())
        if (images_loading(child)) return true;
    return false;
}

}  // namespace

// The program runs as a QApplication (the toolkit logo on the About page lives in
// Qt Widgets); so do the pictures.
// Renders every screenshot state in both looks at 1180 x 760 into the folder given as
// the first argument and prints the path of each file.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    if (!QDir().mkpath(out)) {
        std::fprintf(stderr, "Cannot create %s\n", qPrintable(out));
        return 1;
    }
    if (auto look = shell::prepare_application_look(); !look) {
        std::fprintf(stderr, "%s\n", look.error().text.c_str());
        return 1;
    }

    int failures = 0;
    for (const screenshots::State& state : screenshots::states()) {
        for (const bool dark : {false, true}) {
            if (dark && state.light_only) continue;
            // A fresh window and facade per picture, so no state leaks between them.
            shell::WindowFacade facade(nullptr);
            facade.setAppVersion(QStringLiteral("0.15.1"));
            // The start always names the data folder; a picture without it shows empty rows.
            facade.setDataFolder(QStringLiteral("D:\\Easelry"));
            facade.setCollectionsFolder(QStringLiteral("D:\\Easelry\\collections"));
            shell::HintState::instance()->reset();
            shell::Theme::instance()->set_dark(dark);
            QQmlApplicationEngine engine;
            engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
            engine.addImageProvider(QLatin1String(shell::kTvThumbnailProviderId),
                                    new shell::TvThumbnailProvider(screenshots::tv_thumbnail_folder(), {}));
            facade.setCurrentPage(state.page);
            if (state.setup) {
                // What a state's set-up tells the window is the work of the page it shows.
                shell::ReportFor reporting(facade, state.page);
                state.setup(facade);
            }
            auto [sender, commands] = worker::make_channel<worker::WorkerCommand>();
            shell::HandlerEnv env;
            env.worker = worker::WorkerHandle{std::move(sender), std::make_shared<std::atomic<bool>>(false), nullptr};
            env.shared.window = &facade;
            env.paths = data::DataPaths::under(screenshots::tv_thumbnail_folder() / "program");
            env.desktop = std::make_shared<testing::FakeDesktop>();
            QObject handlers;
            shell::register_window_callbacks(facade, env, handlers);
            shell::wire_dialog_callbacks(facade, handlers);
            if (state.through_handlers) state.through_handlers(facade, env);
            engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Easelry/MainWindow.qml")));
            auto* window =
                engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(engine.rootObjects().first());
            if (!window) {
                std::fprintf(stderr, "%s: the window did not load\n", state.name.c_str());
                ++failures;
                continue;
            }
            window->resize(state.width, 760);
            window->show();
            // As in the program, a page other than the first is made once the window is
            // shown at its size: one made while the window is still being built is laid
            // out for a page area of another width.
            (void)QTest::qWaitForWindowExposed(window);
            facade.setShownPage(state.page);
            (void)QQuickTest::qWaitForPolish(window);
            if (state.second_visit) {
                // Through the rail's own function, with its page transition each way.
                (void)QTest::qWaitForWindowExposed(window);
                const auto other = state.page == shell::Pages::Tv ? shell::Pages::Collections : shell::Pages::Tv;
                for (const auto page : {other, state.page}) {
                    QMetaObject::invokeMethod(window, "showPage", Q_ARG(QVariant, static_cast<int>(page)));
                    QTest::qWait(400);
                }
            }
            if (state.arrange) {
                (void)QTest::qWaitForWindowExposed(window);  // arranged either way; the shot shows it
                (void)screenshots::take_state_failure();
                state.arrange(*window);
                if (const std::string why = screenshots::take_state_failure(); !why.empty()) {
                    std::fprintf(stderr, "%s: %s\n", state.name.c_str(), why.c_str());
                    ++failures;
                    continue;
                }
            }
            // Let entrance animations (the dialog's 180 ms) and image loading settle.
            QTest::qWait(400);
            for (int waited = 0; images_loading(window->contentItem()) && waited < 3000; waited += 50) QTest::qWait(50);
            const QImage image = window->grabWindow();
            const QString path =
                QDir(out).absoluteFilePath(QString::fromStdString(state.name) +
                                           (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png")));
            if (image.isNull() || !image.save(path)) {
                std::fprintf(stderr, "%s: could not grab or save\n", qPrintable(path));
                ++failures;
                continue;
            }
            std::printf("%s\n", qPrintable(path));
            std::fflush(stdout);
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(screenshots::tv_thumbnail_folder(), ignored);
    return failures == 0 ? 0 : 1;
}
