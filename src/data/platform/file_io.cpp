#include "data/platform/file_io.h"

namespace easelry::data {

namespace fs = std::filesystem;

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = other.handle_;
        other.handle_ = -1;
    }
    return *this;
}

NewFile& NewFile::operator=(NewFile&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = other.handle_;
        other.handle_ = -1;
    }
    return *this;
}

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

bool is_valid_utf8(std::string_view text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t n = text.size(), i = 0;
    while (i < n) {
        unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t len;
        unsigned cp;
        if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + len > n) return false;
        for (std::size_t k = 1; k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

}  // namespace easelry::data
