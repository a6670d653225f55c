#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

#include "main/window/status_kind.h"

// What one page tells of the jobs started on it: the last status of its job, its tone,
// the cause of a failure, what to do next, and the job's progress while it runs. The
// facade holds one per page for the window's life and writes the page whose job is
// reporting; QML reads it through WindowFacade.statusOf(page). A page may also hold a
// failure of its own (damaged records at start), which only the user's next job on
// that page replaces.
namespace easelry::shell {

class PageStatus : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Each page's status belongs to the window")

    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(easelry::shell::StatusKind::Value tone READ tone NOTIFY changed)
    // Why the job failed; empty unless the tone is Failed.
    Q_PROPERTY(QString cause READ cause NOTIFY changed)
    // How to go on after a failure that left commands of this page unavailable; it goes
    // with that failure: a new text ends it.
    Q_PROPERTY(QString advice READ advice NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(float progress READ progress NOTIFY changed)
    // An outcome even a page that shows no outcomes shows: an upload's counts, an
    // import's counts, another television reached. The next status text ends it.
    Q_PROPERTY(bool notable READ notable NOTIFY changed)

public:
    explicit PageStatus(QObject* parent) : QObject(parent) {}

    QString text() const { return text_; }
    StatusKind::Value tone() const { return tone_; }
    QString cause() const { return cause_; }
    QString advice() const { return advice_; }
    bool busy() const { return busy_; }
    float progress() const { return progress_; }
    bool notable() const { return notable_; }
    bool held() const { return held_; }

    // A new text ends the advice and the notable mark.
    void setText(const QString& value);
    // A tone other than Failed ends the cause and the advice.
    void setTone(StatusKind::Value value, const QString& cause);
    void setCause(const QString& value);
    void setAdvice(const QString& value);
    void setBusy(bool value);
    void setProgress(float value);
    void setNotable(bool value);
    // Held: the page keeps a failure of its own; the facade's reports leave its text,
    // tone and cause alone until the page's own report ends the hold
    // (WindowFacade::endHeldFailureIfOwnReport). Busy and progress still follow the work.
    void setHeld(bool value) { held_ = value; }

signals:
    void changed();

private:
    template <class T>
    void assign(T& member, const T& value) {
        if (member == value) return;
        member = value;
        emit changed();
    }

    QString text_;
    StatusKind::Value tone_ = StatusKind::Idle;
    QString cause_;
    QString advice_;
    bool busy_ = false;
    float progress_ = 0.0f;
    bool notable_ = false;
    bool held_ = false;
};

}  // namespace easelry::shell
