#include <QFont>
#include <QTextLayout>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "main/dialogs/dialogs.h"
#include "main/window/shown_text.h"
#include "main/worker_events.h"
#include "shell/handler_fixture.h"

namespace easelry::shell {
namespace {

using worker::WorkerEvent;

// The right-to-left override, first-strong isolate, right-to-left isolate and pop directional
// isolate characters.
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
        // Right-to-left letters are kept, inside an isolate, also beyond the first plane.
        {QString::fromUtf8("שלום"), kFsi + QString::fromUtf8("שלום") + kPdi},
        {QString::fromUtf8("صورة ٣.jpg"), kFsi + QString::fromUtf8("صورة ٣.jpg") + kPdi},
        {QString::fromUcs4(U"\U0001E922.jpg"), kFsi + QString::fromUcs4(U"\U0001E922.jpg") + kPdi},
        // Direction controls are shown, never obeyed: the name reads as it is stored.
        {"invoice" + kRlo + "fdp.jpg", "invoice\\u202Efdp.jpg"},
        {kRlo + "gpj.exe", "\\u202Egpj.exe"},
        {QString::fromUcs4(U"a\u202Ab\u202Bc\u202Cd\u202De"), "a\\u202Ab\\u202Bc\\u202Cd\\u202De"},
        {QString::fromUcs4(U"\u2066a\u2067b\u2068c\u2069"), "\\u2066a\\u2067b\\u2068c\\u2069"},
        {QString::fromUcs4(U"a\u200Eb\u200Fc\u061C"), "a\\u200Eb\\u200Fc\\u061C"},
        {kRli + "x", "\\u2067x"},
        {"x" + kPdi + kRlo, "x\\u2069\\u202E"},
        {"a\n" + kRlo, "a\\n\\u202E"},
        {QString::fromUtf8("שלום") + kRlo + "x", kFsi + QString::fromUtf8("שלום") + "\\u202Ex" + kPdi},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shown_line(c.in), c.out) << c.in.toStdString();
        // Showing a shown text again changes nothing a reader sees.
        EXPECT_FALSE(shown_line(shown_line(c.in)).contains(QLatin1Char('\n')));
        EXPECT_FALSE(shown_line(c.in).contains(kRlo));
    }
}

// Where each character lands on one laid-out line.
std::vector<qreal> positions(const QString& text) {
    // One line wide enough not to wrap, so cursorToX gives each character's x on a single row.
    QTextLayout layout(text, QFont());
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(10000);
    layout.endLayout();
    std::vector<qreal> x;
    for (int i = 0; i < text.size(); ++i) x.push_back(line.cursorToX(i));
    return x;
}

TEST(ShownLine, AnOverrideInANameTurnsNeitherTheNameNorTheTextAfterIt) {
    const QString name = "invoice" + kRlo + "fdp.jpg";
    for (const bool shown : {false, true}) {
        const QString before = "Delete ";
        const QString inserted = shown ? shown_line(name) : name;
        const QString text = before + inserted + " now";
        const auto x = positions(text);
        // n is the first letter of "now", f and p the 'd' and 'p' of "fdp"; obeyed, the override
        // puts 'p' left of 'd' and pulls " now" left of the name, and shown neither happens.
        const int n = static_cast<int>(text.indexOf(" now")) + 1;
        // Letters of the name after the override, away from the edges of its run.
        const int f = static_cast<int>(text.indexOf("fdp")) + 1;
        const int p = static_cast<int>(text.indexOf("fdp")) + 2;
        // Laid out left to right, the name reads as stored and the text after it stays
        // to its right.
        EXPECT_EQ(x[p] > x[f], shown) << (shown ? "shown" : "as it came");
        EXPECT_EQ(x[n] > x[p], shown) << (shown ? "shown" : "as it came");
    }
}

// Outside text that reaches the window through the shell's ways in: each stays on one
// line, shows its line break and shows its direction control instead of obeying it.
struct ShownThroughTheShell : HandlerFixture {
    // Wired into the handlers' context, so deleteCollection opens the dialog the last case reads.
    ShownThroughTheShell() { wire_dialog_callbacks(window, *context); }
};

TEST_F(ShownThroughTheShell, NamesWithBreaksOrDirectionControlsShowThemEverywhere) {
    struct Name {
        std::string stored;
        QString shown;
    };
    const std::vector<Name> names = {
        {"a.jpg\nERROR forged line", "a.jpg\\nERROR forged line"},
        {"invoice\u202Efdp.jpg", "invoice\\u202Efdp.jpg"},
    };
    auto apply = [&](WorkerEvent e) { apply_worker_event(window, env.shared, e); };
    for (const Name& name : names) {
        const std::string& forged = name.stored;
        library::LibraryImage image;
        image.path = "/data/collections/f/" + forged;
        image.relative_path = "f/" + forged;
        image.folder = "f";
        image.file_name = forged;
        struct Case {
            const char* where;
            std::function<void()> act;
            std::function<QString()> shown;
        };
        // The cases share the window in order: LibraryLoaded fills the collections, move targets
        // and images that the next cases read without acting, selectCollection feeds the summary,
        // and the dialog opened by deleteCollection is cancelled before the next name.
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
                 apply(WorkerEvent::LibraryLoaded{{image}, {library::Collection{"f", forged, true, "", {}}}});
             },
             [&] { return window.collections()->rows().at(0).name; }},
            {"move target", [&] {}, [&] { return window.moveTargets()->rows().at(0).text; }},
            {"image row", [&] {}, [&] { return window.images()->rows().at(0).file_name; }},
            {"image row's collection", [&] {}, [&] { return window.images()->rows().at(0).collection; }},
            {"image summary", [&] { window.selectCollection(0); }, [&] { return window.imageSummary(); }},
            {"delete dialog", [&] { window.deleteCollection(); },
             [&] { return window.dialog()->message().section(QLatin1Char('\n'), 0, 0); }},
        };
        for (const auto& c : cases) {
            // Each act may add at most one Activity line, so a break in the name cannot start a
            // second line of its own.
            const auto lines = window.activityLog().count(QLatin1Char('\n'));
            c.act();
            const QString shown = c.shown();
            EXPECT_TRUE(shown.contains(name.shown)) << c.where << ": " << shown.toStdString();
            EXPECT_FALSE(shown.contains(QLatin1Char('\n'))) << c.where;
            EXPECT_FALSE(shown.contains(QChar(0x202E))) << c.where;
            EXPECT_LE(window.activityLog().count(QLatin1Char('\n')), lines + 1) << c.where;
        }
        window.dialog()->cancel();
    }
}

}  // namespace
}  // namespace easelry::shell
