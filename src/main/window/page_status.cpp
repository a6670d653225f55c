/*
 * Setters store through assign, which emits changed only on a real change. setText and setTone
 * also clear the advice, notable mark and cause that belonged to an old text or a non-failed tone.
 */
#include "main/window/page_status.h"

namespace easelry::shell {

void PageStatus::setText(const QString& value) {
    if (value != text_) {
        // Resending the same text keeps the notable mark and advice.
        setNotable(false);
        setAdvice(QString());
    }
    assign(text_, value);
}

void PageStatus::setTone(StatusKind::Value value, const QString& cause) {
    assign(tone_, value);
    if (value == StatusKind::Failed) {
        setCause(cause);
    } else {
        setCause(QString());
        setAdvice(QString());
    }
}

void PageStatus::setCause(const QString& value) { assign(cause_, value); }
void PageStatus::setAdvice(const QString& value) { assign(advice_, value); }
void PageStatus::setBusy(bool value) { assign(busy_, value); }
void PageStatus::setProgress(float value) { assign(progress_, value); }
void PageStatus::setNotable(bool value) { assign(notable_, value); }

}  // namespace easelry::shell
