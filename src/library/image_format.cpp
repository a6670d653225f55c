/*
 * Finds a file name's image format by comparing the text after its last dot, ASCII case ignored,
 * with each entry of kImageEndings in turn; the first match wins.
 */
#include "library/image_format.h"

#include <type_traits>

#include "common/ascii.h"

namespace easelry::library {

namespace fs = std::filesystem;

std::optional<ImageFormat> image_format_of_name(const fs::path::string_type& name) {
    const std::size_t dot = name.rfind('.');
    if (dot == fs::path::string_type::npos || dot == 0) return std::nullopt;
    // For "a.JPEG", dot is 1 and length 4, so only "jpeg" is compared.
    const std::size_t length = name.size() - dot - 1;
    for (const ImageEnding& ending : kImageEndings) {
        if (ending.extension.size() != length) continue;
        bool same = true;
        for (std::size_t i = 0; i < length && same; ++i) {
            const auto c = name[dot + 1 + i];
            // Code units from 0x80 up never match, so the narrowing cast to char cannot turn a
            // wide character into an ASCII letter.
            same = static_cast<std::make_unsigned_t<fs::path::value_type>>(c) < 0x80 &&
                   ascii_lower(static_cast<char>(c)) == ending.extension[i];
        }
        if (same) return ending.format;
    }
    return std::nullopt;
}

}  // namespace easelry::library
