#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

class QQmlEngine;
class QJSEngine;

// The window's one modal dialog as QML draws it. The shell writes the texts and
// flags; QML answers through confirm() or cancel() and then leaves
// the dialog alone: the shell closes it, so an answer that opens the next dialog
// keeps the overlay up. Each window has one; QML gets it through create().
namespace easelry::shell {

class WindowFacade;

class DialogState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(QString eyebrow READ eyebrow WRITE setEyebrow NOTIFY eyebrowChanged)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(QString message READ message WRITE setMessage NOTIFY messageChanged)
    Q_PROPERTY(QString confirmLabel READ confirmLabel WRITE setConfirmLabel NOTIFY confirmLabelChanged)
    Q_PROPERTY(QString cancelLabel READ cancelLabel WRITE setCancelLabel NOTIFY cancelLabelChanged)
    Q_PROPERTY(QString inputHint READ inputHint WRITE setInputHint NOTIFY inputHintChanged)
    Q_PROPERTY(QString inputText READ inputText WRITE setInputText NOTIFY inputTextChanged)
    Q_PROPERTY(bool caution READ caution WRITE setCaution NOTIFY cautionChanged)
    Q_PROPERTY(bool notice READ notice WRITE setNotice NOTIFY noticeChanged)
    Q_PROPERTY(bool hasInput READ hasInput WRITE setHasInput NOTIFY hasInputChanged)
    Q_PROPERTY(bool open READ open WRITE setOpen NOTIFY openChanged)
    Q_PROPERTY(bool canConfirm READ canConfirm NOTIFY canConfirmChanged)

public:
    ~DialogState() override;

    // The dialog of the window that exists now (QML's singleton).
    static DialogState* create(QQmlEngine* engine, QJSEngine* js_engine);
    static DialogState* instance();

    QString eyebrow() const { return eyebrow_; }
    QString title() const { return title_; }
    QString message() const { return message_; }
    QString confirmLabel() const { return confirm_label_; }
    QString cancelLabel() const { return cancel_label_; }
    QString inputHint() const { return input_hint_; }
    QString inputText() const { return input_text_; }
    bool caution() const { return caution_; }
    bool notice() const { return notice_; }
    bool hasInput() const { return has_input_; }
    bool open() const { return open_; }
    // The input is not trimmed for this test.
    bool canConfirm() const { return !has_input_ || !input_text_.isEmpty(); }

    void setEyebrow(const QString& value);
    void setTitle(const QString& value);
    void setMessage(const QString& value);
    void setConfirmLabel(const QString& value);
    void setCancelLabel(const QString& value);
    void setInputHint(const QString& value);
    void setInputText(const QString& value);
    void setCaution(bool value);
    void setNotice(bool value);
    void setHasInput(bool value);
    void setOpen(bool value);

signals:
    // The answers, raised by QML like a method call; the shell connects its handlers
    // (src/main/dialogs/dialogs.cpp).
    void confirm();
    void cancel();

    // Property changes.
    void eyebrowChanged();
    void titleChanged();
    void messageChanged();
    void confirmLabelChanged();
    void cancelLabelChanged();
    void inputHintChanged();
    void inputTextChanged();
    void cautionChanged();
    void noticeChanged();
    void hasInputChanged();
    void openChanged();
    void canConfirmChanged();

private:
    friend class WindowFacade;
    explicit DialogState(QObject* parent);

    template <class T>
    void assign(T& member, const T& value, void (DialogState::*changed)()) {
        if (member == value) return;
        member = value;
        emit(this->*changed)();
    }

    QString eyebrow_ = QStringLiteral("CONFIRM");
    QString title_;
    QString message_;
    QString confirm_label_ = QStringLiteral("Confirm");
    QString cancel_label_ = QStringLiteral("Cancel");
    QString input_hint_;
    QString input_text_;
    bool caution_ = false;
    bool notice_ = false;
    bool has_input_ = false;
    bool open_ = false;
};

}  // namespace easelry::shell
