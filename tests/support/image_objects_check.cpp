// Fails the run of a test program whose image-library objects outlive its tests (see
// image_objects.h). Linked into each test program that uses the library, the window's
// among them.
#include <gtest/gtest.h>

#include "support/image_objects.h"

namespace {

class ImageObjectsCheck : public ::testing::Environment {
public:
    void TearDown() override {
        const std::string alive = easelry::testing::live_image_objects();
        EXPECT_TRUE(alive.empty()) << "image-library objects still alive after the tests:" << alive;
    }
};

[[maybe_unused]] ::testing::Environment* const registered = ::testing::AddGlobalTestEnvironment(new ImageObjectsCheck);

}  // namespace
