#include "main/app.h"

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(EaselryPlugin)

namespace easelry::shell {

int run_app(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Easelry");
    QApplication::setApplicationVersion("0.15.1");

    QQmlApplicationEngine engine;
    engine.addImportPath("qrc:/qt/qml");
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreationFailed, &app,
                     [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    engine.load(QUrl("qrc:/qt/qml/Easelry/MainWindow.qml"));
    if (engine.rootObjects().isEmpty()) return 1;
    return app.exec();
}

}  // namespace easelry::shell
