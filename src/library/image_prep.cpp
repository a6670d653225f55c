#include "library/image_prep.h"

#include <fmt/format.h>

#include "common/utf8.h"
#include "data/blake3_hash.h"
#include "data/platform/file_io.h"
#include "library/cache_files.h"
#include "library/fingerprints.h"
#include "library/image_codec.h"

namespace easelry::library {

namespace fs = std::filesystem;

Result<fs::path> prepare_image(const fs::path& source, const fs::path& prepared_dir) {
    // A fault of the source is InvalidData and its text leaves the file to the caller,
    // who names it first: a long path never pushes the cause out of sight.
    auto unreadable = [](std::string text, int os_code = 0) {
        return Error(std::move(text), ErrorKind::InvalidData, os_code);
    };
    // The system would open only the part before a NUL: another file than named.
    if (path_has_nul(source)) return unreadable("Reading source metadata: the path holds a NUL character");
    std::error_code ec;
    fs::create_directories(prepared_dir, ec);
    if (ec) return os_error(ec).with_context(fmt::format("Creating image cache {}", path_text(prepared_dir)));

    auto fingerprint = file_fingerprint(source);
    if (!fingerprint)
        return unreadable(fmt::format("Reading source metadata: {}", fingerprint.error().text),
                          fingerprint.error().os_code);

    fs::path target = prepared_dir / fmt::format("{}-fill-v1.jpg", *fingerprint);
    if (exists_as_file(target)) return target;

    StagedError failure;
    auto jpeg = render_fill_jpeg(source, {kPreparedWidth, kPreparedHeight}, kPreparedQuality, failure);
    if (!jpeg) {
        switch (failure.stage) {
            case ImageStage::Opening:
                return unreadable(fmt::format("Opening the image: {}", failure.text), jpeg.error().os_code);
            case ImageStage::Detecting:
                return unreadable(fmt::format("Detecting image format: {}", failure.text), jpeg.error().os_code);
            case ImageStage::Decoding: return unreadable(fmt::format("Decoding the image: {}", failure.text));
            case ImageStage::Encoding: return Error(fmt::format("Encoding prepared JPEG: {}", failure.text));
        }
    }

    // Through a temporary name that is removed again when the write fails. The cache
    // file's long name is left out, so that a one-line status still shows the cause.
    if (Status saved = write_cache_file(target, *jpeg); !saved)
        return saved.error().with_context("Saving the prepared image in the image cache");
    return target;
}

fs::path cached_thumbnail_file(const fs::path& folder, std::string_view key, std::string_view extension) {
    return folder / fmt::format("{}.{}", data::blake3_hex(key), extension);
}

std::optional<fs::path> cached_thumbnail_path(const fs::path& folder, std::string_view key) {
    for (std::string_view ext : kCachedThumbnailExtensions) {
        fs::path candidate = cached_thumbnail_file(folder, key, ext);
        if (exists_as_file(candidate)) return candidate;
    }
    return std::nullopt;
}

std::string tv_thumbnail_key(std::string_view tv_id, std::string_view content_id) {
    return fmt::format("{}/{}", tv_id, content_id);
}

Result<fs::path> store_cached_thumbnail(const fs::path& folder, std::string_view key, std::string_view extension,
                                        std::string_view bytes, const std::function<Status(const fs::path&)>& check) {
    const fs::path target = cached_thumbnail_file(folder, key, extension);
    auto cache_error = [&](std::string_view text) {
        return Error(fmt::format("could not cache TV thumbnail at {}: {}", path_text(target), text));
    };
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return cache_error(os_error(ec).text);
    bool check_failed = false;
    Status written = write_cache_file(target, bytes, [&](const fs::path& temporary) {
        Status checked = check ? check(temporary) : success();
        check_failed = !checked;
        return checked;
    });
    if (!written) return check_failed ? written.error() : cache_error(written.error().text);
    return target;
}

}  // namespace easelry::library
