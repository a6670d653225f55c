#include "main/window/page_status.h"

namespace easelry::shell {

void PageStatus::setText(const QString& value) {
    if (value != text_) setCancelled(false);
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
void PageStatus::setCancelled(bool value) { assign(cancelled_, value); }

}  // namespace easelry::shell
