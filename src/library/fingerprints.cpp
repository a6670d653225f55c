#include "library/fingerprints.h"

#include <charconv>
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
#ifdef _WIN32
    hasher.update(path_text(path));
#else
    if (is_valid_utf8(path.native())) hasher.update(path.native());
    else hasher.update(path_text(path));
#endif
    for (std::uint64_t number : {metadata.size, metadata.modified_ns_since_1970()}) {
        char text[24] = {':'};
        const char* end = std::to_chars(text + 1, text + sizeof text, number).ptr;
        hasher.update(text, static_cast<std::size_t>(end - text));
    }
    return hasher.digest();
}

Result<std::string> file_fingerprint(const fs::path& path) {
    auto meta = data::read_file_metadata(path);
    if (!meta) return meta.error();
    return file_fingerprint_of(path, *meta);
}

}  // namespace easelry::library
