/*
 * Gives QML one light and one dark palette plus fixed type, spacing and motion values. Each colour
 * getter picks its value from dark_ when it is called, so the single darkChanged signal makes QML
 * re-read every colour and applied. Type, spacing and motion values are MEMBER constants read
 * straight from the fields.
 */
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>
#include <QVariantList>

// Only named in create's signature, which Qt's QML singleton registration looks for.
class QQmlEngine;
class QJSEngine;

namespace easelry::shell {

// The window's one light and one dark look: colour tokens chosen by `dark`, type,
// spacing and motion values. The shell owns the instance and writes `dark`; QML reads.
class Theme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(bool dark READ dark NOTIFY darkChanged)
    // False until the shell first applies a theme: the ready-made controls follow the
    // system's scheme until then.
    Q_PROPERTY(bool applied READ applied NOTIFY darkChanged)

    Q_PROPERTY(QColor paper READ paper NOTIFY darkChanged)
    Q_PROPERTY(QColor surface READ surface NOTIFY darkChanged)
    Q_PROPERTY(QColor inset READ inset NOTIFY darkChanged)
    Q_PROPERTY(QColor hover READ hover NOTIFY darkChanged)
    Q_PROPERTY(QColor signalTint READ signal_tint NOTIFY darkChanged)
    Q_PROPERTY(QColor ink READ ink NOTIFY darkChanged)
    Q_PROPERTY(QColor muted READ muted NOTIFY darkChanged)
    Q_PROPERTY(QColor divider READ divider NOTIFY darkChanged)
    Q_PROPERTY(QColor accent READ accent NOTIFY darkChanged)
    Q_PROPERTY(QColor accentPressed READ accent_pressed NOTIFY darkChanged)
    Q_PROPERTY(QColor success READ success NOTIFY darkChanged)
    Q_PROPERTY(QColor warning READ warning NOTIFY darkChanged)
    Q_PROPERTY(QColor error READ error NOTIFY darkChanged)
    Q_PROPERTY(QColor scrim READ scrim NOTIFY darkChanged)
    // Disabled controls: divider at 55 % and muted at 45 % alpha.
    Q_PROPERTY(QColor dividerFaded READ divider_faded NOTIFY darkChanged)
    Q_PROPERTY(QColor mutedFaded READ muted_faded NOTIFY darkChanged)

    Q_PROPERTY(QString fontSans MEMBER font_sans CONSTANT)
    Q_PROPERTY(QString fontMono MEMBER font_mono CONSTANT)
    Q_PROPERTY(int typeDisplay MEMBER type_display CONSTANT)
    Q_PROPERTY(int typeTitle MEMBER type_title CONSTANT)
    Q_PROPERTY(int typeHeading MEMBER type_heading CONSTANT)
    Q_PROPERTY(int typeBody MEMBER type_body CONSTANT)
    Q_PROPERTY(int typeMeta MEMBER type_meta CONSTANT)

    Q_PROPERTY(int space1 MEMBER space1 CONSTANT)
    Q_PROPERTY(int space2 MEMBER space2 CONSTANT)
    Q_PROPERTY(int space3 MEMBER space3 CONSTANT)
    Q_PROPERTY(int space4 MEMBER space4 CONSTANT)
    Q_PROPERTY(int space5 MEMBER space5 CONSTANT)
    Q_PROPERTY(int space6 MEMBER space6 CONSTANT)
    Q_PROPERTY(int controlHeight MEMBER control_height CONSTANT)
    Q_PROPERTY(int iconSize MEMBER icon_size CONSTANT)
    Q_PROPERTY(int iconSizeLarge MEMBER icon_size_large CONSTANT)

    Q_PROPERTY(int motionFast MEMBER motion_fast CONSTANT)
    Q_PROPERTY(int motionPage MEMBER motion_page CONSTANT)
    Q_PROPERTY(int motionSlow MEMBER motion_slow CONSTANT)
    // Bezier control points for `easing.bezierCurve` with `Easing.Bezier`.
    Q_PROPERTY(QVariantList easeOut READ ease_out CONSTANT)
    Q_PROPERTY(QVariantList easeInOut READ ease_in_out CONSTANT)

public:
    // The instance QML gets; made by the shell (or on first use) and kept for the process.
    static Theme* instance();
    // Returns the shared instance with C++ ownership, so no engine deletes it.
    static Theme* create(QQmlEngine*, QJSEngine*);

    bool dark() const { return dark_; }
    bool applied() const { return applied_; }
    void set_dark(bool dark);

    // pick takes the light colour first and the dark one second; a three-number colour is opaque.
    QColor paper() const { return pick({243, 241, 235}, {17, 17, 15}); }
    QColor surface() const { return pick({250, 249, 245}, {26, 26, 23}); }
    QColor inset() const { return pick({233, 230, 222}, {17, 17, 15}); }
    QColor hover() const { return pick({239, 237, 230}, {36, 35, 31}); }
    QColor signal_tint() const { return pick({242, 221, 214}, {70, 39, 32}); }
    QColor ink() const { return pick({23, 23, 20}, {244, 241, 233}); }
    QColor muted() const { return pick({102, 100, 94}, {170, 166, 156}); }
    QColor divider() const { return pick({209, 206, 197}, {59, 57, 51}); }
    QColor accent() const { return pick({217, 67, 47}, {255, 101, 77}); }
    // darker(125) divides the colour's brightness by 1.25; for the light accent the value
    // component 217 becomes about 174.
    QColor accent_pressed() const { return accent().darker(125); }
    QColor success() const { return pick({52, 116, 72}, {130, 189, 139}); }
    QColor warning() const { return pick({139, 97, 31}, {212, 170, 104}); }
    QColor error() const { return pick({183, 45, 32}, {255, 123, 105}); }
    // Alpha 92 of 255 is about 36 % and 153 is 60 %, so the dark scrim covers more.
    QColor scrim() const { return pick({23, 23, 20, 92}, {0, 0, 0, 153}); }
    // with_alpha replaces the alpha outright rather than scaling it, so it acts on the opaque
    // divider colour.
    QColor divider_faded() const { return with_alpha(divider(), 140); }
    QColor muted_faded() const { return with_alpha(muted(), 115); }

    // Three x,y pairs: first control point, second control point, then the end point (1,1); the
    // start point (0,0) is implied.
    QVariantList ease_out() const { return {0.0, 0.0, 0.58, 1.0, 1.0, 1.0}; }
    QVariantList ease_in_out() const { return {0.42, 0.0, 0.58, 1.0, 1.0, 1.0}; }

signals:
    // The one notify signal for dark, applied and every colour property.
    void darkChanged();

private:
    // Private, so instance() is the only way to obtain a Theme.
    Theme() = default;

    QColor pick(QColor light, QColor dark) const { return dark_ ? dark : light; }
    static QColor with_alpha(QColor c, int alpha) {
        c.setAlpha(alpha);
        return c;
    }

    bool dark_ = false;
    // Because set_dark returns early only once this is true, the first set_dark emits even when it
    // keeps the light look.
    bool applied_ = false;

    QString font_sans = QStringLiteral("IBM Plex Sans");
    QString font_mono = QStringLiteral("IBM Plex Mono");
    int type_display = 36;
    int type_title = 28;
    int type_heading = 18;
    int type_body = 16;
    int type_meta = 13;
    // Spacing steps grow by 4 up to 16, then jump to 24 and 32.
    int space1 = 4;
    int space2 = 8;
    int space3 = 12;
    int space4 = 16;
    int space5 = 24;
    int space6 = 32;
    int control_height = 32;
    int icon_size = 16;
    int icon_size_large = 18;
    int motion_fast = 110;
    int motion_page = 130;
    int motion_slow = 180;
};

}  // namespace easelry::shell
