#pragma once

#include <string>

// The image library's objects (images, regions, operations) alive now, as
// " {type} x{count}" for each type; empty when none is. The image library lists every
// live object in a table of its own, so a leaked image is always reachable and the
// leak checker never reports it: this count is what sees one.
namespace easelry::testing {

std::string live_image_objects();

}  // namespace easelry::testing
