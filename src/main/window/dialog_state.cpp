/*
 * Lets QML's singleton factory hand back the window's existing dialog instead of making one. Each
 * constructed DialogState records itself in a file-level pointer that instance() and create()
 * return. Every setter goes through assign, which stores and signals only on a real change, and
 * two of those change signals are forwarded so canConfirm is re-read.
 */
#include "main/window/dialog_state.h"

#include <QJSEngine>
#include <QtGlobal>

namespace easelry::shell {

namespace {

// The most recently constructed dialog; null before the first one and after it is destroyed.
DialogState* g_instance = nullptr;

}  // namespace

DialogState::DialogState(QObject* parent) : QObject(parent) {
    g_instance = this;
    // canConfirm is computed from hasInput and inputText, so a change to either must also raise
    // canConfirmChanged or QML keeps showing the old enabled state.
    connect(this, &DialogState::hasInputChanged, this, &DialogState::canConfirmChanged);
    connect(this, &DialogState::inputTextChanged, this, &DialogState::canConfirmChanged);
}

DialogState::~DialogState() {
    // Cleared only when it still points here, so destroying an older dialog after a newer one
    // exists leaves the newer one reachable.
    if (g_instance == this) g_instance = nullptr;
}

DialogState* DialogState::instance() { return g_instance; }

DialogState* DialogState::create(QQmlEngine*, QJSEngine*) {
    if (!g_instance) {
        qCritical("DialogState: no window exists; create the WindowFacade before loading QML");
        return nullptr;
    }
    // C++ ownership keeps the JS engine from deleting the dialog that the window owns and destroys
    // itself.
    QJSEngine::setObjectOwnership(g_instance, QJSEngine::CppOwnership);
    return g_instance;
}

void DialogState::setEyebrow(const QString& value) { assign(eyebrow_, value, &DialogState::eyebrowChanged); }
void DialogState::setTitle(const QString& value) { assign(title_, value, &DialogState::titleChanged); }
void DialogState::setMessage(const QString& value) { assign(message_, value, &DialogState::messageChanged); }
void DialogState::setConfirmLabel(const QString& value) {
    assign(confirm_label_, value, &DialogState::confirmLabelChanged);
}
void DialogState::setCancelLabel(const QString& value) {
    assign(cancel_label_, value, &DialogState::cancelLabelChanged);
}
void DialogState::setInputHint(const QString& value) { assign(input_hint_, value, &DialogState::inputHintChanged); }
void DialogState::setInputText(const QString& value) { assign(input_text_, value, &DialogState::inputTextChanged); }
void DialogState::setCaution(bool value) { assign(caution_, value, &DialogState::cautionChanged); }
void DialogState::setNotice(bool value) { assign(notice_, value, &DialogState::noticeChanged); }
void DialogState::setHasInput(bool value) { assign(has_input_, value, &DialogState::hasInputChanged); }
void DialogState::setOpen(bool value) { assign(open_, value, &DialogState::openChanged); }

}  // namespace easelry::shell
