#include <QtQuickTest/quicktest.h>
#include <QQuickItem>
#include <QTest>

#include "app/screenshot_states.h"
#include "app/shown_page.h"
#include "app/window_fixture.h"

namespace easelry::testing {
namespace {

class ScreenshotStatesTest : public WindowTest {
protected:
    static const screenshots::State& state(const std::string& name) {
        for (const screenshots::State& s : screenshots::states())
            if (s.name == name) return s;
        ADD_FAILURE() << "no state " << name;
        return screenshots::states().front();
    }
};

// A state that scrolls its page shows the page scrolled, in the program's own window.
TEST_F(ScreenshotStatesTest, TheStatesThatScrollThePageScrollIt) {
    for (const char* name : {"08-interface-1000px-end", "08-interface-controls"}) {
        SCOPED_TRACE(name);
        const screenshots::State& s = state(name);
        window().resize(s.width, 760);
        QTRY_COMPARE_WITH_TIMEOUT(window().width(), s.width, kWait);
        show_page(s.page);
        QTRY_VERIFY_WITH_TIMEOUT(shown_page_view(window()) != nullptr, kWait);
        ASSERT_TRUE(QQuickTest::qWaitForPolish(&window(), kWait));
        (void)screenshots::take_state_failure();
        s.arrange(window());
        EXPECT_EQ(screenshots::take_state_failure(), "");
        QQuickItem* view = shown_page_view(window());
        const qreal bottom = view->property("contentHeight").toReal() - view->height();
        EXPECT_GT(bottom, 0);
        EXPECT_EQ(view->property("contentY").toReal(), bottom);
        // At 1000 px the page is wider than its view: the end is also its right edge.
        if (s.width == 1000) {
            const qreal right = view->property("contentWidth").toReal() - view->width();
            EXPECT_GT(right, 0);
            EXPECT_EQ(view->property("contentX").toReal(), right);
        }
    }
}

// Arranging what the shown page does not have fails the state.
TEST_F(ScreenshotStatesTest, AStateThatCannotBeArrangedFails) {
    show_page(shell::Pages::Activity);
    QTRY_VERIFY_WITH_TIMEOUT(find("Copy all") != nullptr, kWait);
    (void)screenshots::take_state_failure();
    state("08-interface-1000px-end").arrange(window());
    EXPECT_NE(screenshots::take_state_failure(), "");
    state("08-interface-controls").arrange(window());
    EXPECT_NE(screenshots::take_state_failure(), "");
}

}  // namespace
}  // namespace easelry::testing
