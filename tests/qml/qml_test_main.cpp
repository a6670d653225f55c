#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>
#include <QQmlEngine>

#include <memory>

#include "main/window/window_facade.h"

Q_IMPORT_QML_PLUGIN(EaselryPlugin)

// Makes the window's module importable by the Qt Quick tests, with one window facade
// (in its default state) for the QML singletons to hand out.
class Setup : public QObject {
    Q_OBJECT
public slots:
    void applicationAvailable() { facade_ = std::make_unique<easelry::shell::WindowFacade>(nullptr); }
    void qmlEngineAvailable(QQmlEngine* engine) { engine->addImportPath("qrc:/qt/qml"); }

private:
    std::unique_ptr<easelry::shell::WindowFacade> facade_;
};

QUICK_TEST_MAIN_WITH_SETUP(easelry_qml, Setup)

#include "qml_test_main.moc"
