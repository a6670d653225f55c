/*
 * Here a path's native form is bytes: reading it as text is lossy, and text becomes a path byte
 * for byte.
 */
#include "common/utf8.h"

namespace easelry {

std::string path_text(const std::filesystem::path& path) { return utf8_lossy(path.native()); }

std::string native_text(std::string_view native) { return utf8_lossy(native); }

std::filesystem::path path_from_text(std::string_view text) { return std::filesystem::path(std::string(text)); }

}  // namespace easelry
