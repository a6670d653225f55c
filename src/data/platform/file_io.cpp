#include "data/platform/file_io.h"

namespace easelry::data {

namespace fs = std::filesystem;

Result<std::string> ReadOnlyFile::read_to_end() {
    std::string out;
    char buffer[65536];
    for (;;) {
        auto got = read(buffer, sizeof buffer);
        if (!got) return got.error();
        out.append(buffer, *got);
        if (*got < sizeof buffer) return out;
    }
}

Status write_file_durably(const fs::path& path, std::string_view bytes) {
    auto file = NewFile::create(path);
    if (!file) return file.error();
    if (Status written = file->write(bytes); !written) return written;
    return file->finish();
}

Result<std::string> read_whole_file(const fs::path& path) {
    auto file = ReadOnlyFile::open(path);
    if (!file) return file.error();
    return file->read_to_end();
}

}  // namespace easelry::data
