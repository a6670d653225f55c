#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QTimer>

class QQmlEngine;
class QJSEngine;

namespace easelry::shell {

// The window's single hover hint: which text is asked for, where, and whether the
// pointer has rested long enough for the bubble to show (`delayElapsed`, 400 ms
// after a show that found it false). Buttons call show() on hover and hide() on
// leave, before their click action, when disabled and when destroyed.
class HintState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(qreal x READ x NOTIFY changed)
    Q_PROPERTY(qreal y READ y NOTIFY changed)
    Q_PROPERTY(bool visible READ visible NOTIFY changed)
    Q_PROPERTY(bool delayElapsed READ delay_elapsed NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)

public:
    static constexpr int kDelayMs = 400;

    static HintState* instance();
    static HintState* create(QQmlEngine*, QJSEngine*);

    qreal x() const { return x_; }
    qreal y() const { return y_; }
    bool visible() const { return visible_; }
    bool delay_elapsed() const { return delay_elapsed_; }
    QString text() const { return text_; }

    // An empty text changes nothing; otherwise text and anchor are taken at once
    // and the delay starts only when it has not already run out.
    Q_INVOKABLE void show(const QString& text, qreal x, qreal y);
    // Withdraws the hint only while it carries this very text.
    Q_INVOKABLE void hide(const QString& text);

    // Back to the state of a new window (no hint, delay not run).
    void reset();
    void set_delay_ms(int ms) { timer_.setInterval(ms); }

signals:
    void changed();

private:
    HintState();
    void elapse();

    QTimer timer_;
    qreal x_ = 0;
    qreal y_ = 0;
    bool visible_ = false;
    bool delay_elapsed_ = false;
    QString text_;
};

}  // namespace easelry::shell
