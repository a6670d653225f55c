#include "library/fingerprints.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>
#include <vector>

#include "common/utf8.h"
#include "data/blake3_hash.h"
#include "data/platform/file_io.h"

namespace easelry::library {

namespace fs = std::filesystem;

Result<std::string> hash_file(const fs::path& path) {
    auto file = data::ReadOnlyFile::open(path);
    if (!file) return file.error();
    data::Blake3 hasher;
    std::vector<char> buffer(65536);
    for (;;) {
        auto got = file->read(buffer.data(), buffer.size());
        if (!got) return got.error();
        if (*got > 0) hasher.update(buffer.data(), *got);
        if (*got < buffer.size()) return hasher.hex_digest();
    }
}

std::string file_fingerprint_of(const fs::path& path, const data::FileMetadata& metadata) {
    return data::hex_of(file_fingerprint_digest_of(path, metadata));
}

// Every rescan takes this for every image: the text is hashed in its parts, without
// a copy of the path where it is already UTF-8.
data::Blake3::Digest file_fingerprint_digest_of(const fs::path& path, const data::FileMetadata& metadata) {
    data::Blake3 hasher;
    // The numbers are written after the text, so that a usual path is hashed in one
    // update: each costs more than the bytes it adds.
    auto hash_with_numbers = [&](std::string_view text) {
        constexpr std::size_t kNumbers = 2 * 21;
        std::array<char, 512> buffer;
        const bool fits = text.size() <= buffer.size() - kNumbers;
        char* end = buffer.data();
        if (fits) end = std::copy(text.begin(), text.end(), end);
        else hasher.update(text);
        for (std::uint64_t number : {metadata.size, metadata.modified_ns_since_1970()}) {
            *end++ = ':';
            end = std::to_chars(end, buffer.data() + buffer.size(), number).ptr;
        }
        hasher.update(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
    };
#ifdef _WIN32
    hash_with_numbers(path_text(path));
#else
    if (is_valid_utf8(path.native())) hash_with_numbers(path.native());
    else hash_with_numbers(path_text(path));
#endif
    return hasher.digest();
}

Result<std::string> file_fingerprint(const fs::path& path) {
    auto meta = data::read_file_metadata(path);
    if (!meta) return meta.error();
    return file_fingerprint_of(path, *meta);
}

}  // namespace easelry::library
