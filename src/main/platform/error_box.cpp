#include "main/platform/error_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QThread>

namespace easelry::shell::desktop {

void show_error_box(const QString& caption, const QString& text) {
    auto show = [caption, text] {
        QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok);
        // The text quotes files and error texts: never read as markup.
        box.setTextFormat(Qt::PlainText);
        box.exec();
    };
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) return;  // no widgets to show it with: the log line is all there is
    if (QThread::currentThread() == app->thread()) {
        show();
    } else {
        // Widgets live on the UI thread only; the asking thread waits for the answer.
        QMetaObject::invokeMethod(app, show, Qt::BlockingQueuedConnection);
    }
}

}  // namespace easelry::shell::desktop
