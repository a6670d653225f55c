#include "library/fingerprints.h"

#include <vector>

#include <fmt/format.h>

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
    return data::blake3_hex(fmt::format("{}:{}:{}", path_text(path), metadata.size, metadata.modified_ns_since_1970()));
}

Result<std::string> file_fingerprint(const fs::path& path) {
    auto meta = data::read_file_metadata(path);
    if (!meta) return meta.error();
    return file_fingerprint_of(path, *meta);
}

}  // namespace easelry::library
