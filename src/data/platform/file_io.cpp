#include "data/platform/file_io.h"

#include <vector>

#include <fmt/format.h>

namespace easelry::data {

namespace fs = std::filesystem;

Result<std::string> ReadOnlyFile::read_to_end(std::uint64_t max_bytes) {
    auto too_large = [&] {
        return Error(fmt::format("the file is larger than {} bytes", max_bytes), ErrorKind::InvalidData);
    };
    auto listed = size();
    if (listed && *listed > max_bytes) return too_large();
    std::string out;
    // Its room at once: grown step by step, it would hold up to three times the file
    // for a moment.
    if (listed) out.reserve(static_cast<std::size_t>(*listed));
    char buffer[65536];
    for (;;) {
        auto got = read(buffer, sizeof buffer);
        if (!got) return got.error();
        if (*got > max_bytes - out.size()) return too_large();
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

Result<std::string> read_whole_file(const fs::path& path, std::uint64_t max_bytes) {
    auto file = ReadOnlyFile::open(path);
    if (!file) return file.error();
    return file->read_to_end(max_bytes);
}

Status copy_file_contents(ReadOnlyFile& from, NewFile& to) {
    std::vector<char> buffer(std::size_t{1} << 20);
    for (;;) {
        auto got = from.read(buffer.data(), buffer.size());
        if (!got) return got.error();
        if (*got == 0) return success();
        if (Status written = to.write(std::string_view(buffer.data(), *got)); !written) return written;
        if (*got < buffer.size()) return success();
    }
}

// Each block is read and written by the program itself: the system's own copy calls
// can stop short on a full disk, and the library's copy then reports a plain
// input/output error instead of the cause.
Status copy_to_new_file(const fs::path& from, const fs::path& to) {
    auto source = ReadOnlyFile::open(from);
    if (!source) return source.error();
    auto file = NewFile::create_new(to);
    if (!file) return file.error();
    Status copied = copy_file_contents(*source, *file);
    if (copied) copied = file->finish();
    if (!copied) {
        { NewFile closed = std::move(*file); }  // closed before the remove, which Windows needs
        (void)remove_file(to);
    }
    return copied;
}

}  // namespace easelry::data
