// Leaks an image and a text read from it on purpose. scripts/test-sanitizers runs it
// with the leak suppressions of the tests and requires both leaks to be reported, so
// that no suppression can hide the image library, GLib or GObject as a whole.
#include <vips/vips.h>

#include <gtest/gtest.h>

namespace {

// Out of line, so that no pointer to the text is left in the test's own frame.
[[gnu::noinline]] void leak_an_image_and_its_interpretation() {
    VipsImage* image = nullptr;
    ASSERT_EQ(vips_black(&image, 16, 16, nullptr), 0);
    char* interpretation = nullptr;
    // Made by GLib, called through GObject from the image library.
    ASSERT_EQ(vips_image_get_as_string(image, "interpretation", &interpretation), 0);
    EXPECT_NE(interpretation, nullptr);
}

TEST(LeakedImage, IsReported) {
    ASSERT_EQ(vips_init("easelry"), 0);
    // As in the program: no operation is kept for reuse.
    vips_cache_set_max(0);
    leak_an_image_and_its_interpretation();
}

}  // namespace
