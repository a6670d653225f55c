// Leaks a texture factory that the window's own image answer makes, on purpose.
// scripts/test-sanitizers runs it with the leak suppressions of the window's tests and
// requires the leak to be reported, so that no suppression names a Qt function that
// the program itself calls: only the frames of Qt's own caches may be named.
#include <QGuiApplication>
#include <QImage>

#include <gtest/gtest.h>

#include "main/images/image_answer.h"

namespace {

// Out of line, so that no pointer to the factory is left in the test's own frame.
[[gnu::noinline]] void leak_a_texture_factory() {
    easelry::shell::ImageAnswer answer;
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    answer.take(image, QString());
    // The engine owns what this returns and deletes it; here nobody does.
    QQuickTextureFactory* factory = answer.textureFactory();
    EXPECT_NE(factory, nullptr);
}

TEST(LeakedTexture, IsReported) {
    // The scene graph's factories need the application's platform (offscreen here).
    int argc = 1;
    char name[] = "easelry_window_leak_canary";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    leak_a_texture_factory();
}

}  // namespace
