#include <QGuiApplication>
#include <QQuickItem>
#include <QTest>
#include <QWheelEvent>

#include "app/window_fixture.h"
#include "main/window/hint_state.h"

namespace easelry::testing {
namespace {

// The design-system page, shown by setting the page to 7 (no control of the window
// selects it), used with the pointer and the keyboard as a user would.
class InterfacePageTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        if (HasFatalFailure()) return;
        shell::HintState::instance()->set_delay_ms(1);
        show_page(shell::Pages::Interface);
        QTRY_VERIFY_WITH_TIMEOUT(page() != nullptr, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(item("SpecSample31") != nullptr, kWait);
        move_pointer({120, 560});
    }

    QQuickItem* page() {
        auto* shown = window().property("page").value<QQuickItem*>();
        return shown && QString::fromLatin1(shown->metaObject()->className()).startsWith("InterfaceSpecPage") ? shown
                                                                                                              : nullptr;
    }
    QQuickItem* flickable() { return page()->property("contentItem").value<QQuickItem*>(); }
    qreal scrolled() { return flickable()->property("contentY").toReal(); }

    QQuickItem* item(const QString& name) { return find_named(window().contentItem(), name); }
    static QPoint centre_of(QQuickItem* it) {
        return it->mapToScene(QPointF(it->width() / 2, it->height() / 2)).toPoint();
    }

    // One notch of a mouse wheel.
    void wheel(QPoint at, QPoint angle) {
        QWheelEvent event(at, window().mapToGlobal(at), {}, angle, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                          false);
        // Flickable reads the speed of a wheel from the events' times.
        event.setTimestamp(wheel_time_ += 20);
        QGuiApplication::sendEvent(&window(), &event);
    }

private:
    quint64 wheel_time_ = 1000;

    static QQuickItem* find_named(QQuickItem* it, const QString& name) {
        if (it->objectName() == name) return it;
        for (QQuickItem* child : it->childItems())
            if (QQuickItem* found = find_named(child, name)) return found;
        return nullptr;
    }
};

// The scroll view takes no drags from a mouse by itself; the wheel must keep working.
TEST_F(InterfacePageTest, TheWheelScrollsThePage) {
    EXPECT_EQ(scrolled(), 0);
    wheel(centre_of(item("SpecTypographySection")), {0, -120});
    QTRY_VERIFY_WITH_TIMEOUT(scrolled() > 0, kWait);
}

TEST_F(InterfacePageTest, SamplesShowTheirHintsAndUsingThemChangesNothingElse) {
    // The first scan reports on its own time: what the samples must leave alone is the
    // status after it.
    QTRY_COMPARE_WITH_TIMEOUT(facade().statusText(), QString("Collections are up to date"), kWait);
    const QString status = facade().statusText();
    shell::HintState& hint = *shell::HintState::instance();
    QQuickItem* sample = item("SpecSample02");
    QTest::mouseMove(&window(), centre_of(sample));
    QTRY_VERIFY_WITH_TIMEOUT(hint.visible() && hint.delay_elapsed(), kWait);
    EXPECT_EQ(hint.text(), "Secondary action");
    const QPointF corner = sample->mapToScene(QPointF(0, 0));
    EXPECT_EQ(hint.x(), corner.x());
    EXPECT_EQ(hint.y(), corner.y() + 32);

    QTest::mouseClick(&window(), Qt::LeftButton, {}, centre_of(sample));
    EXPECT_FALSE(hint.visible());

    // The disabled samples take no hover and show no hint.
    for (const char* name : {"SpecSample03", "SpecSample10"}) {
        QTest::mouseMove(&window(), centre_of(item(QString::fromLatin1(name))));
        EXPECT_FALSE(item(QString::fromLatin1(name))->property("hovered").toBool()) << name;
        EXPECT_FALSE(hint.visible()) << name;
    }

    QQuickItem* field = item("SpecTextField");
    QTest::mouseClick(&window(), Qt::LeftButton, {}, centre_of(field));
    QTRY_VERIFY_WITH_TIMEOUT(field->hasActiveFocus(), kWait);
    QTest::keyClick(&window(), Qt::Key_End);
    QTest::keyClick(&window(), Qt::Key_1);
    EXPECT_EQ(field->property("text").toString(), "192.168.1.801");
    QQuickItem* box = item("SpecCheckBox");
    QTest::mouseClick(&window(), Qt::LeftButton, {}, centre_of(box));
    EXPECT_FALSE(box->property("checked").toBool());

    EXPECT_EQ(facade().statusText(), status);
    EXPECT_EQ(facade().shownPage(), shell::Pages::Interface);
    EXPECT_EQ(facade().tvAddress(), "");
}

}  // namespace
}  // namespace easelry::testing
