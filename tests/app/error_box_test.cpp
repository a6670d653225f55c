#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include "main/platform/error_box.h"

namespace easelry::testing {
namespace {

// The start-up and panic boxes quote files and error texts: markup in them is shown
// as it is, never read.
TEST(ErrorBox, ShowsMarkupInItsTextLiterally) {
    const QString text = QStringLiteral("settings.json: <b>bold</b> <a href=\"x\">link</a>");
    Qt::TextFormat format = Qt::RichText;
    QString shown;
    int tries = 0;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QMessageBox* box = nullptr;
        for (auto* widget : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<QMessageBox*>(widget); b && b->isVisible()) box = b;
        if (!box && ++tries < 500) return;
        poll.stop();
        if (!box) return;
        format = box->textFormat();
        for (auto* label : box->findChildren<QLabel*>())
            if (label->text() == text) shown = label->text();
        box->accept();
    });
    poll.start();
    shell::desktop::show_error_box(QStringLiteral("Easelry settings are invalid"), text);
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(shown, text);
}

}  // namespace
}  // namespace easelry::testing
