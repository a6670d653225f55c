#pragma once

#include <memory>
#include <utility>
#include <vector>

#include <QPointF>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>

#include <gtest/gtest.h>

#include "app/program_window.h"
#include "main/startup.h"
#include "main/window/dialog_state.h"
#include "main/window/window_facade.h"
#include "support/qt_gtest.h"
#include "support/temp_dir.h"

// The whole program for a test: the real shell and worker started in-process on a
// data folder of the test's own, its window shown offscreen at 1180 x 760. Controls
// are found by their Accessible.name and used with QTest at their centres; waits are
// bounded QTRY_* loops (made GoogleTest assertions by support/qt_gtest.h). A page test derives from WindowTest and, to
// talk to the fake television, overrides options() (start the fake in the constructor and set o.worker.art as
// tests/worker/tv_fixture.h does; save its address with save_settings_before_start()):
//
//   class TvPageTest : public easelry::testing::WindowTest {};
//   TEST_F(TvPageTest, FindTvAsksTheShell) {
//       click("Find TV");
//       QTRY_VERIFY_WITH_TIMEOUT(facade().busy(), kWait);
//   }
//
// show_page() switches without the fade; facade() gives the properties and models;
// dialog() the open dialog, answer() clicks one of its buttons; boxes() the error boxes
// start-up would have shown.
namespace easelry::testing {

inline constexpr int kWait = 30'000;  // ms; a loaded machine (sanitizers) is slow, never a cause to fail

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The shell's options; the default points at nothing (no television saved).
    virtual shell::ShellOptions options();
    // Settings written before start-up (the saved television's address, the theme).
    void save_settings_before_start(const data::Settings& settings);

    shell::WindowFacade& facade() { return program_.facade(); }
    shell::Shell& shell() { return program_.shell(); }
    const std::vector<std::pair<QString, QString>>& boxes() const { return program_.boxes(); }
    QQuickWindow& window() { return program_.window(); }
    FakeDesktop& desktop() { return program_.desktop(); }
    const TempDir& data_folder() const { return data_; }

    // The visible item whose Accessible.name is `name`, or null.
    QQuickItem* find(const QString& name) const { return program_.find(name); }
    // The centre of that item in window coordinates; fails the test when it is missing.
    QPoint centre(const QString& name) const;
    void click(const QString& name);
    void hover(const QString& name);
    void move_pointer(QPoint to);
    shell::DialogState& dialog() { return *facade().dialog(); }
    // Answers the dialog, once it is open (within `wait_ms`), with its button `label`.
    // The card slides in: the click waits until it has settled, since one that comes
    // earlier may land on the scrim and cancel.
    void answer(const QString& label, int wait_ms = kWait);
    // Shows the page at once (no 130 ms fade).
    void show_page(shell::Pages::Page page) { program_.show_page(page); }

private:
    TempDir data_;
    TempDir app_data_;
    ProgramWindow program_;
};

}  // namespace easelry::testing
