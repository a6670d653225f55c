#pragma once

#include <memory>

#include <QPointF>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>

#include <gtest/gtest.h>

#include "main/window/window_facade.h"
#include "support/temp_dir.h"

// The whole window for a test: MainWindow on a fresh facade, 1180 x 760, shown
// offscreen. Controls are found by their Accessible.name and used with QTest at their
// centres; waits are bounded QTRY_* loops. A page test derives from WindowTest:
//
//   class TvPageTest : public easelry::testing::WindowTest {};
//   TEST_F(TvPageTest, FindTvAsksTheShell) {
//       click("Find TV");
//       QTRY_VERIFY_WITH_TIMEOUT(..., kWait);
//   }
//
// show_page() switches without the fade; facade() gives the properties and models.
namespace easelry::testing {

inline constexpr int kWait = 5000;  // ms; a loaded machine is slow, never a cause to fail

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    shell::WindowFacade& facade() { return *facade_; }
    QQuickWindow& window() { return *window_; }
    const TempDir& data_folder() const { return data_; }

    // The visible item whose Accessible.name is `name`, or null.
    QQuickItem* find(const QString& name) const;
    // The centre of that item in window coordinates; fails the test when it is missing.
    QPoint centre(const QString& name) const;
    void click(const QString& name);
    void hover(const QString& name);
    void move_pointer(QPoint to);
    // Shows the page at once (no 130 ms fade).
    void show_page(int index);

private:
    TempDir data_;
    std::unique_ptr<shell::WindowFacade> facade_;
    std::unique_ptr<QQmlApplicationEngine> engine_;
    QQuickWindow* window_ = nullptr;
};

}  // namespace easelry::testing
