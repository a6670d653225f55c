/*
 * Plans how a television's My Photos artwork would be made to match a set of library images, and
 * separately which pictures the television lacks. Readable images are grouped by content hash.
 * Each group claims one My Photos candidate, first by an exact tie (the upload record's hash or an
 * image's recorded content id), else by the closest thumbnail signature. A group left unclaimed
 * becomes an upload of its first image. Unreadable images then claim only exact ties, and every
 * candidate still unclaimed becomes a deletion; candidate signatures are decoded lazily, at most
 * once, and shared by the thumbnail check and the matching.
 */
#include "library/mirror_preview.h"

#include <algorithm>
#include <map>
#include <optional>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "common/utf8.h"
#include "data/ownership.h"
#include "data/platform/file_io.h"
#include "library/image_prep.h"
#include "library/signatures.h"

namespace easelry::library {

namespace fs = std::filesystem;

namespace {

// Readable images with equal content hashes, in library order, groups in ascending hash
// order. An unreadable image has no picture to group by (its hash may be missing or
// stale), so it is left out.
std::map<std::string, std::vector<const LibraryImage*>> picture_groups(const std::vector<LibraryImage>& images) {
    // The map keeps groups in ascending hash order and each vector in library order; the stored
    // pointers point into `images`, which must outlive the result.
    std::map<std::string, std::vector<const LibraryImage*>> groups;
    for (const auto& image : images)
        if (image.unreadable.empty()) groups[image.content_hash].push_back(&image);
    return groups;
}

// One My Photos artwork of the television: known_hash comes from this program's upload record for
// that television and stays empty without one; thumbnail is empty when none is cached.
struct Candidate {
    std::string content_id;
    std::string known_hash;
    std::optional<fs::path> thumbnail;
    bool is_current = false;
    bool signature_tried = false;
    std::optional<ImageSignature> signature;

    // Decodes the cached thumbnail once; an undecodable one leaves no signature.
    const std::optional<ImageSignature>& ensure_signature() {
        // The flag, not the signature, marks the attempt, so an undecodable thumbnail is not
        // decoded again for each later group.
        if (!signature_tried) {
            signature_tried = true;
            if (thumbnail) {
                auto s = image_signature(*thumbnail);
                if (s) signature = std::move(*s);
            }
        }
        return signature;
    }
};

}  // namespace

std::size_t unreadable_count(const std::vector<LibraryImage>& images) {
    return static_cast<std::size_t>(
        std::count_if(images.begin(), images.end(), [](const LibraryImage& i) { return !i.unreadable.empty(); }));
}

Result<MirrorPreview> mirror_preview(const data::DataPaths& paths, const std::string& tv_id,
                                     const std::vector<LibraryImage>& images,
                                     const std::vector<MirrorTvEntry>& tv_entries) {
    auto ownership = data::load_ownership(paths);
    if (!ownership) return ownership.error();
    const data::OwnedArtworks& owned = data::owned_on(*ownership, tv_id);

    MirrorPreview preview;
    std::vector<Candidate> candidates;
    for (const auto& entry : tv_entries) {
        if (!entry.is_my_photos) {
            ++preview.other_tv_artworks;
            continue;
        }
        Candidate c;
        c.content_id = entry.content_id;
        if (auto upload = owned.find(entry.content_id); upload != owned.end())
            c.known_hash = upload->second.content_hash;
        c.thumbnail = cached_thumbnail_path(paths.tv_thumbnails_dir, tv_thumbnail_key(tv_id, entry.content_id));
        c.is_current = entry.is_current;
        candidates.push_back(std::move(c));
    }

    // Without a recorded hash only the thumbnail tells what an artwork shows; one that
    // is missing or cannot be decoded must be fetched again before anything is planned.
    if (!images.empty()) {
        // Only checked when there are images: with none, no group looks at a thumbnail and every
        // candidate becomes a deletion. Decoding here also fills the signatures that the fallback
        // matching below reuses.
        std::vector<std::string> unavailable;
        for (auto& c : candidates)
            if (c.known_hash.empty() && !c.ensure_signature()) unavailable.push_back(c.content_id);
        if (!unavailable.empty())
            return Error(
                fmt::format("Mirror preview needs {} unavailable TV thumbnail(s): {}. Refresh TV Art and retry. "
                            "No changes were made.",
                            unavailable.size(), fmt::join(unavailable, ", ")));
    }

    auto groups = picture_groups(images);
    preview.unreadable_images = unreadable_count(images);
    const std::size_t readable = images.size() - preview.unreadable_images;
    // Each readable image beyond the first of its hash counts once, e.g. 5 readable images in 3
    // groups give 2; the comparison keeps the unsigned subtraction from wrapping.
    preview.duplicate_images = readable > groups.size() ? readable - groups.size() : 0;

    // A candidate leaves this set once claimed, so no artwork is kept for two groups or both kept
    // and deleted.
    std::vector<bool> unmatched(candidates.size(), true);
    for (const auto& [hash, group] : groups) {
        const LibraryImage& first = *group.front();
        std::optional<std::size_t> match;
        std::optional<std::size_t> current_match;
        // Among exact ties the last one in list order is taken unless one is the shown artwork:
        // with ties at 0 and 2 and 0 current, 0 is kept; with neither current, 2.
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            if (!unmatched[i]) continue;
            const Candidate& c = candidates[i];
            bool exact = !c.known_hash.empty() && c.known_hash == first.content_hash;
            for (const LibraryImage* image : group)
                exact = exact || (image->tv_content_id && *image->tv_content_id == c.content_id);
            if (!exact) continue;
            match = i;
            if (c.is_current) current_match = i;
        }
        if (current_match) match = current_match;

        if (!match) {
            // Visual matching needs the local picture; failing to decode it fails the whole
            // preview rather than planning an upload.
            auto local = image_signature(first.path);
            if (!local)
                return Error(
                    fmt::format("Could not compare {} with TV artwork: {}", first.relative_path, local.error().text));
            std::optional<float> best;
            for (std::size_t i = 0; i < candidates.size(); ++i) {
                if (!unmatched[i]) continue;
                const auto& signature = candidates[i].ensure_signature();
                if (!signature) continue;
                auto score = signature_match(*local, *signature);
                if (!score) continue;
                // Lower scores are closer; on an equal score a shown candidate replaces one not
                // shown. `match` is set whenever `best` is, so the index read here is valid.
                bool better = !best || *score < *best ||
                              (*score == *best && candidates[i].is_current && !candidates[*match].is_current);
                if (better) {
                    best = score;
                    match = i;
                }
            }
            if (match) ++preview.signature_matches;
        }

        if (match) {
            unmatched[*match] = false;
            preview.keeps.push_back(candidates[*match].content_id);
        } else {
            // Only the group's first image is uploaded, so duplicates go up once.
            preview.uploads.push_back(first.path);
        }
    }
    // What an unreadable image's record ties to exactly stays on the television.
    for (const auto& image : images) {
        if (image.unreadable.empty()) continue;
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            const Candidate& c = candidates[i];
            // Unlike a group, an unreadable image may claim several candidates, every one it ties
            // to exactly.
            const bool exact = (!c.known_hash.empty() && c.known_hash == image.content_hash) ||
                               (image.tv_content_id && *image.tv_content_id == c.content_id);
            if (!unmatched[i] || !exact) continue;
            unmatched[i] = false;
            preview.keeps.push_back(c.content_id);
        }
    }
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (!unmatched[i]) continue;
        preview.deletions.push_back(candidates[i].content_id);
        // Counted when the artwork has no upload record for this television.
        if (!owned.contains(candidates[i].content_id)) ++preview.not_uploaded_deletions;
    }
    return preview;
}

MissingUploads find_missing_uploads(const std::vector<LibraryImage>& images,
                                    const std::set<std::string>& tv_content_ids,
                                    const std::set<std::string>& tv_content_hashes) {
    MissingUploads result;
    result.unreadable_images = unreadable_count(images);
    for (const auto& [hash, group] : picture_groups(images)) {
        result.duplicate_images += group.size() - 1;
        // Every image of a group shares its hash, so the first one stands for all; any image's
        // recorded content id on the television also counts.
        bool on_tv = tv_content_hashes.count(group.front()->content_hash) > 0;
        for (const LibraryImage* image : group)
            on_tv = on_tv || (image->tv_content_id && tv_content_ids.count(*image->tv_content_id) > 0);
        if (on_tv) ++result.already_on_tv;
        else result.missing.push_back(group.front()->path);
    }
    return result;
}

}  // namespace easelry::library
