#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>
#include <QQmlEngine>

Q_IMPORT_QML_PLUGIN(EaselryPlugin)

// Makes the window's module importable by the Qt Quick tests.
class Setup : public QObject {
    Q_OBJECT
public slots:
    void qmlEngineAvailable(QQmlEngine* engine) { engine->addImportPath("qrc:/qt/qml"); }
};

QUICK_TEST_MAIN_WITH_SETUP(easelry_qml, Setup)

#include "qml_test_main.moc"
