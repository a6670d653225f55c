/*
 * Checks the window's look against fixed expectations: every theme colour in the light and dark
 * looks, the choice text that picks the look, when closing the window hides it in the tray instead
 * of quitting, and that the bundled fonts and the system emoji face draw the window's text. The
 * theme tests share the process-wide Theme instance and switch its look in place, so each test
 * that turns it dark sets it back to light before it ends, and later tests start from the light
 * look.
 */
#include <QFont>
#include <QFontInfo>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QRawFont>
#include <QTextLayout>

#include <gtest/gtest.h>

#include "main/fonts.h"
#include "main/window/hint_state.h"
#include "main/window/theme.h"
#include "main/window_hooks.h"
#include "support/fake_desktop.h"

namespace easelry::shell {
namespace {

// Expected colour of one token. Alpha defaults to opaque 255, so only the scrim and the faded
// tokens give a fourth value.
struct Rgb {
    int r, g, b, a = 255;
};

// Compares the four channels one at a time so a failure names the channel, and tags each message
// with the token name and the look under test.
void expect_colour(const QColor& c, Rgb want, const char* name, bool dark) {
    EXPECT_EQ(c.red(), want.r) << name << (dark ? " dark" : " light");
    EXPECT_EQ(c.green(), want.g) << name << (dark ? " dark" : " light");
    EXPECT_EQ(c.blue(), want.b) << name << (dark ? " dark" : " light");
    EXPECT_EQ(c.alpha(), want.a) << name << (dark ? " dark" : " light");
}

TEST(ThemeTest, EveryTokenInBothLooks) {
    struct Token {
        const char* name;
        // Pointer to the Theme getter for this token, called on the shared instance below as
        // (theme.*t.read)().
        QColor (Theme::*read)() const;
        Rgb light, dark;
    };
    const Token tokens[] = {
        {"paper", &Theme::paper, {243, 241, 235}, {17, 17, 15}},
        {"surface", &Theme::surface, {250, 249, 245}, {26, 26, 23}},
        {"inset", &Theme::inset, {233, 230, 222}, {17, 17, 15}},
        {"hover", &Theme::hover, {239, 237, 230}, {36, 35, 31}},
        {"signalTint", &Theme::signal_tint, {242, 221, 214}, {70, 39, 32}},
        {"ink", &Theme::ink, {23, 23, 20}, {244, 241, 233}},
        {"muted", &Theme::muted, {102, 100, 94}, {170, 166, 156}},
        {"divider", &Theme::divider, {209, 206, 197}, {59, 57, 51}},
        {"accent", &Theme::accent, {217, 67, 47}, {255, 101, 77}},
        {"accentPressed", &Theme::accent_pressed, {174, 54, 38}, {204, 81, 62}},
        {"success", &Theme::success, {52, 116, 72}, {130, 189, 139}},
        {"warning", &Theme::warning, {139, 97, 31}, {212, 170, 104}},
        {"error", &Theme::error, {183, 45, 32}, {255, 123, 105}},
        {"scrim", &Theme::scrim, {23, 23, 20, 92}, {0, 0, 0, 153}},
        {"dividerFaded", &Theme::divider_faded, {209, 206, 197, 140}, {59, 57, 51, 140}},
        {"mutedFaded", &Theme::muted_faded, {102, 100, 94, 115}, {170, 166, 156, 115}},
    };
    // Theme is a singleton. The loop switches its look in place, so every getter must return the
    // colour of whichever look set_dark chose last.
    Theme& theme = *Theme::instance();
    for (bool dark : {false, true}) {
        theme.set_dark(dark);
        for (const Token& t : tokens) expect_colour((theme.*t.read)(), dark ? t.dark : t.light, t.name, dark);
    }
    // Puts the shared instance back to light so tests that read it later do not inherit the dark
    // look.
    theme.set_dark(false);
}

TEST(ThemeTest, QmlPressedAccentIsTheSameDarkening) {
    // QML's Qt.darker(accent, 1.25) is QColor::darker(125).
    expect_colour(QColor(217, 67, 47).darker(125), {174, 54, 38}, "darker", false);
    expect_colour(QColor(255, 101, 77).darker(125), {204, 81, 62}, "darker", true);
}

TEST(ThemeTest, ChoiceTextsAreExact) {
    testing::FakeDesktop desktop;
    for (bool system_dark : {false, true}) {
        // The explicit "light" and "dark" choices ignore the desktop, so they are checked under
        // both desktop settings.
        desktop.dark = system_dark;
        EXPECT_FALSE(theme_is_dark("light", desktop));
        EXPECT_TRUE(theme_is_dark("dark", desktop));
        EXPECT_EQ(theme_is_dark("system", desktop), system_dark);
        // Matching is exact: "Light" with a capital is not the light choice and, like the empty
        // text, follows the desktop's setting.
        EXPECT_EQ(theme_is_dark("Light", desktop), system_dark);
        EXPECT_EQ(theme_is_dark("", desktop), system_dark);
    }
    Theme& theme = *Theme::instance();
    // apply_theme with a null third argument still sets the look on the instance and marks it as
    // applied.
    apply_theme("dark", theme, nullptr, desktop);
    EXPECT_TRUE(theme.dark());
    EXPECT_TRUE(theme.applied());
    apply_theme("light", theme, nullptr, desktop);
    EXPECT_FALSE(theme.dark());
}

TEST(CloseTest, HidesOnlyWithAVisibleTrayIcon) {
    testing::FakeTray tray;
    struct Case {
        bool stay, has_tray, visible;
        CloseAnswer answer;
    };
    // Only stay-in-tray on, a tray, and a visible icon together hide the window; a hidden icon, no
    // tray, or the setting off all quit.
    const Case cases[] = {
        {true, true, true, CloseAnswer::Hide},    {true, true, false, CloseAnswer::Quit},
        {true, false, false, CloseAnswer::Quit},  {false, true, true, CloseAnswer::Quit},
        {false, false, false, CloseAnswer::Quit},
    };
    for (const Case& c : cases) {
        tray.set_visible(c.visible);
        CloseHooks hooks;
        // The hook captures the case by reference and is read when answer_close calls it, so each
        // case gets fresh hooks.
        hooks.stay_in_tray = [&] { return c.stay; };
        hooks.tray = c.has_tray ? &tray : nullptr;
        EXPECT_EQ(answer_close(hooks), c.answer) << c.stay << c.has_tray << c.visible;
    }
}

TEST(FontsTest, EveryWeightResolvesToAnEmbeddedFace) {
    // The bundled faces must be registered before QFontInfo can match them; the ASSERT stops the
    // test if registration fails.
    ASSERT_TRUE(register_fonts());
    struct Case {
        const char* family;
        int weight;
    };
    // Weights on Qt's numeric scale: 400 normal, 500 medium, 600 demi-bold. Each must match an
    // embedded face, not a nearby weight.
    for (const Case c : {Case{"IBM Plex Sans", 400}, Case{"IBM Plex Sans", 500}, Case{"IBM Plex Sans", 600},
                         Case{"IBM Plex Mono", 400}}) {
        QFont font(QString::fromLatin1(c.family));
        font.setWeight(static_cast<QFont::Weight>(c.weight));
        font.setPixelSize(16);
        // QFontInfo reports the face actually matched, so a fallback family, a wrong weight or a
        // slanted face shows up as a mismatch here.
        const QFontInfo info(font);
        EXPECT_EQ(info.family().toStdString(), c.family);
        EXPECT_EQ(info.weight(), c.weight) << c.family;
        EXPECT_FALSE(info.italic());
    }
    // The application-wide font is expected to be Plex Sans at 16 px once the fonts are
    // registered.
    const QFontInfo app(QGuiApplication::font());
    EXPECT_EQ(app.family().toStdString(), "IBM Plex Sans");
    EXPECT_EQ(app.pixelSize(), 16);
}

// A file name with an emoji: the glyph comes from the system's emoji face, never the
// empty box of a face that lacks it, in both families the window uses.
TEST(FontsTest, EmojiFallBackToTheSystemsEmojiFace) {
    ASSERT_TRUE(register_fonts());
    for (const char* family : {"IBM Plex Sans", "IBM Plex Mono"}) {
        QFont font(QString::fromLatin1(family));
        font.setPixelSize(16);
        // The text is "a", U+1F600 and ".jpg" laid out as one line, so Qt's font fallback has to
        // choose a face for the emoji.
        QTextLayout layout(QStringLiteral("a\U0001F600.jpg"), font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        bool emoji_drawn = false;
        for (const QGlyphRun& run : layout.glyphRuns()) {
            // Only runs from a face whose family name contains "Emoji" count. Glyph index 0 is a
            // font's missing-glyph box, so any non-zero index there means the emoji was drawn.
            if (!run.rawFont().familyName().contains(QLatin1String("Emoji"))) continue;
            for (quint32 glyph : run.glyphIndexes()) emoji_drawn = emoji_drawn || glyph != 0;
        }
        EXPECT_TRUE(emoji_drawn) << family << ": no emoji face drew U+1F600 (is fonts-noto-color-emoji installed?)";
    }
}

}  // namespace
}  // namespace easelry::shell
