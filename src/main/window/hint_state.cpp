/*
 * Drives one hover hint with a single-shot timer: show() records text and anchor and starts the
 * delay, elapse() marks it run out, hide() withdraws it. Shows from other buttons only move the
 * anchor.
 */
#include "main/window/hint_state.h"

#include <QJSEngine>

namespace easelry::shell {

HintState::HintState() {
    timer_.setSingleShot(true);
    timer_.setInterval(kDelayMs);
    connect(&timer_, &QTimer::timeout, this, &HintState::elapse);
}

HintState* HintState::instance() {
    // Never destroyed, so every QML engine can keep the pointer.
    static HintState* const state = new HintState;
    return state;
}

HintState* HintState::create(QQmlEngine*, QJSEngine*) {
    HintState* state = instance();
    QJSEngine::setObjectOwnership(state, QJSEngine::CppOwnership);
    return state;
}

void HintState::show(const QString& text, qreal x, qreal y) {
    if (text.isEmpty()) return;
    text_ = text;
    x_ = x;
    y_ = y;
    visible_ = true;
    // Example: show at 0 ms starts the timer; a show at 200 ms only moves the anchor, so
    // delayElapsed turns true at 400 ms.
    if (!delay_elapsed_ && !timer_.isActive()) timer_.start();
    emit changed();
}

void HintState::hide(const QString& text) {
    if (text != text_) return;
    timer_.stop();
    if (!visible_ && !delay_elapsed_) return;
    visible_ = false;
    delay_elapsed_ = false;
    emit changed();
}

void HintState::reset() {
    timer_.stop();
    timer_.setInterval(kDelayMs);
    x_ = y_ = 0;
    visible_ = delay_elapsed_ = false;
    text_.clear();
    emit changed();
}

void HintState::elapse() {
    // Ignored when the hint was hidden meanwhile.
    if (!visible_ || delay_elapsed_) return;
    delay_elapsed_ = true;
    emit changed();
}

}  // namespace easelry::shell
