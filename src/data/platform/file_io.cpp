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
    Status written = file->write(bytes);
    if (written) written = file->finish();
    if (!written) {
        // A file this call made and could not fill is no file of anyone's: it goes.
        { NewFile closed = std::move(*file); }  // closed before the remove, which Windows needs
        (void)remove_file(path);
    }
    return written;
}

Result<std::string> read_whole_file(const fs::path& path) {
    auto file = ReadOnlyFile::open(path);
    if (!file) return file.error();
    return file->read_to_end();
}

}  // namespace easelry::data
