#include "library/signatures.h"

#include <bit>
#include <cmath>
#include <cstdlib>

#include "library/image_codec.h"

namespace easelry::library {

namespace fs = std::filesystem;

std::uint64_t difference_hash(const std::vector<std::uint8_t>& rgb) {
    auto grey = [&](int x, int y) {
        const std::uint8_t* p = rgb.data() + (static_cast<std::size_t>(y) * 9 + x) * 3;
        return std::lround(0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2]);
    };
    std::uint64_t hash = 0;
    if (rgb.size() < 9 * 8 * 3) return hash;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) hash = (hash << 1) | (grey(x, y) > grey(x + 1, y) ? 1u : 0u);
    return hash;
}

Result<ImageSignature> image_signature(const fs::path& path) {
    auto pictures = render_signature_pictures(path);
    if (!pictures) return pictures.error();
    ImageSignature signature;
    signature.colors = std::move(pictures->colors);
    signature.dhash = difference_hash(pictures->grid);
    return signature;
}

std::optional<float> signature_match(const ImageSignature& local, const ImageSignature& tv) {
    if (local.colors.empty() || local.colors.size() != tv.colors.size()) return std::nullopt;
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < local.colors.size(); ++i)
        sum += static_cast<std::uint64_t>(std::abs(int(local.colors[i]) - int(tv.colors[i])));
    float mean = static_cast<float>(sum) / static_cast<float>(local.colors.size());
    if (mean > 12.0f) return std::nullopt;
    int distance = std::popcount(local.dhash ^ tv.dhash);
    if (distance >= 9) return std::nullopt;
    return mean + static_cast<float>(distance);
}

std::string keep_digits(std::string_view text) {
    std::string out;
    for (char c : text)
        if (c >= '0' && c <= '9') out += c;
    return out;
}

}  // namespace easelry::library
