// Fails the run of a test program whose image-library objects outlive its tests. The
// image library lists every live object (image, region, operation) in a table of its
// own, so a leaked image is always reachable and the leak checker never reports it;
// this count is what sees one. Linked into each test program that uses the library.
#include <vips/vips.h>

#include <map>
#include <string>

#include <gtest/gtest.h>

namespace {

void* count_object(void* object, void* counts, void*) {
    ++(*static_cast<std::map<std::string, int>*>(counts))[G_OBJECT_TYPE_NAME(object)];
    return nullptr;
}

class ImageObjectsCheck : public ::testing::Environment {
public:
    void TearDown() override {
        // The operation cache is off (zero entries), so nothing is kept for reuse.
        std::map<std::string, int> counts;
        vips_object_map(count_object, &counts, nullptr);
        std::string alive;
        for (const auto& [type, count] : counts) alive += " " + type + " x" + std::to_string(count);
        EXPECT_TRUE(counts.empty()) << "image-library objects still alive after the tests:" << alive;
    }
};

[[maybe_unused]] ::testing::Environment* const registered = ::testing::AddGlobalTestEnvironment(new ImageObjectsCheck);

}  // namespace
