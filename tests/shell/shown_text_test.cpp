#include <QFont>
#include <QTextLayout>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "main/window/shown_text.h"
#include "main/worker_events.h"
#include "shell/handler_fixture.h"

namespace easelry::shell {
namespace {

using worker::WorkerEvent;

const QString kRlo = QString(QChar(0x202E));
const QString kFsi = QString(QChar(0x2068));
const QString kRli = QString(QChar(0x2067));
const QString kPdi = QString(QChar(0x2069));

TEST(ShownLine, BreaksAndControlsAreEscapedAndDirectionIsIsolated) {
    struct Case {
        QString in;
        QString out;
    };
    const std::vector<Case> cases = {
        {"Living room", "Living room"},
        {"", ""},
        {"two\nlines\r\ttab", "two\\nlines\\r\\ttab"},
        {QString("bell") + QChar(0x07) + QChar(0x1B) + QChar(0x7F) + QChar(0x85), "bell\\x07\\x1B\\x7F\\x85"},
        {QString("a") + QChar(0x2028) + "b" + QChar(0x2029), "a\\u2028b\\u2029"},
        // Right-to-left letters and direction controls are kept, inside an isolate.
        {QString::fromUtf8("שלום"), kFsi + QString::fromUtf8("שלום") + kPdi},
        {kRlo + "gpj.exe", kFsi + kRlo + "gpj.exe" + kPdi},
        // An isolate the text opens is closed; one it closes without opening is shown.
        {kRli + "x", kFsi + kRli + "x" + kPdi + kPdi},
        {"x" + kPdi + kRlo, kFsi + "x\\u2069" + kRlo + kPdi},
        {"a\n" + kRlo, kFsi + "a\\n" + kRlo + kPdi},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shown_line(c.in), c.out) << c.in.toStdString();
        // Showing a shown text again changes nothing a reader sees.
        EXPECT_FALSE(shown_line(shown_line(c.in)).contains(QLatin1Char('\n')));
    }
}

// Where each character lands on one laid-out line.
std::vector<qreal> positions(const QString& text) {
    QTextLayout layout(text, QFont());
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(10000);
    layout.endLayout();
    std::vector<qreal> x;
    for (int i = 0; i < text.size(); ++i) x.push_back(line.cursorToX(i));
    return x;
}

TEST(ShownLine, AnOverrideInANameNoLongerTurnsTheTextAfterIt) {
    const QString name = kRlo + "abc";
    for (const bool isolated : {false, true}) {
        const QString before = "Delete ";
        const QString inserted = isolated ? shown_line(name) : name;
        const QString text = before + inserted + " now";
        const auto x = positions(text);
        const int n = static_cast<int>(text.indexOf(" now")) + 1;
        // The name's last letter, away from the edges of its run.
        const int c = static_cast<int>(text.indexOf("abc")) + 2;
        // Laid out left to right, the text after the name stays to the name's right.
        EXPECT_EQ(x[n] > x[c], isolated) << (isolated ? "isolated" : "as it came");
    }
}

// Outside text that reaches the window through the shell's ways in: each stays on one
// line and shows its line break.
struct ShownThroughTheShell : HandlerFixture {};

TEST_F(ShownThroughTheShell, ANameWithALineBreakStaysOnItsLine) {
    const std::string forged = "a.jpg\nERROR forged line";
    auto apply = [&](WorkerEvent e) { apply_worker_event(window, env.shared, e); };
    struct Case {
        const char* where;
        std::function<void()> act;
        std::function<QString()> shown;
    };
    const std::vector<Case> cases = {
        {"activity log",
         [&] {
             apply(WorkerEvent::ImportProgress{forged, 0, 2});
         },
         [&] { return window.activityLog().section(QLatin1Char('\n'), -1); }},
        {"activity log of a failure",
         [&] {
             apply(WorkerEvent::JobFailed{"Import", forged, false});
         },
         [&] { return window.activityLog().section(QLatin1Char('\n'), -1); }},
        {"last error",
         [&] {
             apply(WorkerEvent::JobFailed{"Import", forged, false});
         },
         [&] { return window.lastError(); }},
        {"status",
         [&] {
             apply(WorkerEvent::JobStarted{forged, "x"});
         },
         [&] { return window.statusText(); }},
        {"collection row",
         [&] {
             apply(WorkerEvent::LibraryLoaded{{}, {library::Collection{"f", forged, true, "", {}}}});
         },
         [&] { return window.collections()->rows().at(0).name; }},
        {"move target", [&] {}, [&] { return window.moveTargets()->rows().at(0).text; }},
    };
    for (const auto& c : cases) {
        const auto lines = window.activityLog().count(QLatin1Char('\n'));
        c.act();
        const QString shown = c.shown();
        EXPECT_TRUE(shown.contains("a.jpg\\nERROR forged line")) << c.where << ": " << shown.toStdString();
        EXPECT_FALSE(shown.contains(QLatin1Char('\n'))) << c.where;
        EXPECT_LE(window.activityLog().count(QLatin1Char('\n')), lines + 1) << c.where;
    }
}

}  // namespace
}  // namespace easelry::shell
