#include "library/image_prep.h"

#include <cerrno>
#include <cstdio>

#include <fmt/format.h>

#include "data/blake3_hash.h"
#include "data/platform/file_io.h"
#include "library/cache_files.h"
#include "library/fingerprints.h"
#include "library/image_codec.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace easelry::library {

namespace fs = std::filesystem;

namespace {

std::FILE* create_file(const fs::path& path) {
#ifdef _WIN32
    return _wfopen(path.c_str(), L"wb");
#else
    return std::fopen(path.c_str(), "wb");
#endif
}

// Writes, flushes to the disk and closes; the error of the first step that fails.
Status finish_file(std::FILE* file, std::string_view bytes) {
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() && std::fflush(file) == 0;
#ifdef _WIN32
    ok = ok && _commit(_fileno(file)) == 0;
#else
    ok = ok && ::fsync(fileno(file)) == 0;
#endif
    int err = errno;
    bool closed = std::fclose(file) == 0;
    if (!ok) return os_error_from_errno(err);
    if (!closed) return os_error_from_errno(errno);
    return success();
}

}  // namespace

Result<fs::path> prepare_image(const fs::path& source, const fs::path& prepared_dir) {
    std::error_code ec;
    fs::create_directories(prepared_dir, ec);
    if (ec) return os_error(ec).with_context("Creating image cache");

    auto fingerprint = file_fingerprint(source);
    if (!fingerprint) return fingerprint.error().with_context("Reading source metadata");

    fs::path target = prepared_dir / fmt::format("{}-fill-v1.jpg", *fingerprint);
    if (exists_as_file(target)) return target;

    StagedError failure;
    auto jpeg = render_fill_jpeg(source, {kPreparedWidth, kPreparedHeight}, kPreparedQuality, failure);
    if (!jpeg) {
        const std::string source_text = data::path_text(source);
        switch (failure.stage) {
            case ImageStage::Opening:
                return Error(fmt::format("Opening {}: {}", source_text, failure.text), jpeg.error().kind,
                             jpeg.error().os_code);
            case ImageStage::Detecting:
                return Error(fmt::format("Detecting image format: {}", failure.text), jpeg.error().kind,
                             jpeg.error().os_code);
            case ImageStage::Decoding:
                return Error(fmt::format("Decoding {}: {}", source_text, failure.text), ErrorKind::InvalidData);
            case ImageStage::Encoding: return Error(fmt::format("Encoding prepared JPEG: {}", failure.text));
        }
    }

    fs::path temporary = target;
    temporary.replace_extension("jpg.tmp");
    std::FILE* file = create_file(temporary);
    if (!file) return os_error_from_errno(errno).with_context("Creating prepared image");
    Status written = finish_file(file, *jpeg);
    if (!written) return written.error().with_context("Encoding prepared JPEG");
    Status renamed = data::replace_file(temporary, target);
    if (!renamed) return renamed.error().with_context("Saving prepared image");
    return target;
}

std::optional<fs::path> cached_thumbnail_path(const fs::path& folder, std::string_view key) {
    const std::string base = data::blake3_hex(key);
    for (const char* ext : {"jpg", "png", "webp"}) {
        fs::path candidate = folder / fmt::format("{}.{}", base, ext);
        if (exists_as_file(candidate)) return candidate;
    }
    return std::nullopt;
}

Result<fs::path> store_cached_thumbnail(const fs::path& folder, std::string_view key, std::string_view extension,
                                        std::string_view bytes) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return os_error(ec);
    fs::path target = folder / fmt::format("{}.{}", data::blake3_hex(key), extension);
    Status written = write_cache_file(target, bytes);
    if (!written) return written.error();
    return target;
}

}  // namespace easelry::library
