#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

namespace easelry::shell {

// What the About page's credit badge says of the UI toolkit: its version at run time,
// its logo and its web address. It holds no state, so each engine may make its own.
class ToolkitInfo : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(QString logo READ logo CONSTANT)
    Q_PROPERTY(QString address READ address CONSTANT)
    Q_PROPERTY(QString addressText READ address_text CONSTANT)

public:
    explicit ToolkitInfo(QObject* parent = nullptr) : QObject(parent) {}

    QString name() const { return QStringLiteral("Qt"); }
    QString version() const;
    // The logo the toolkit carries in its own resources (its "About Qt" box shows it).
    QString logo() const { return QStringLiteral("qrc:/qt-project.org/qmessagebox/images/qtlogo-64.png"); }
    QString address() const { return QStringLiteral("https://www.qt.io"); }
    QString address_text() const { return QStringLiteral("www.qt.io"); }
};

}  // namespace easelry::shell
