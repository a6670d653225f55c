#include "support/image_objects.h"

#include <vips/vips.h>

#include <map>

namespace easelry::testing {

namespace {

void* count_object(void* object, void* counts, void*) {
    ++(*static_cast<std::map<std::string, int>*>(counts))[G_OBJECT_TYPE_NAME(object)];
    return nullptr;
}

}  // namespace

std::string live_image_objects() {
    // The operation cache is off (zero entries), so nothing is kept for reuse.
    std::map<std::string, int> counts;
    vips_object_map(count_object, &counts, nullptr);
    std::string alive;
    for (const auto& [type, count] : counts) alive += " " + type + " x" + std::to_string(count);
    return alive;
}

}  // namespace easelry::testing
