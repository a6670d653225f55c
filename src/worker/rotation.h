#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "common/result.h"
#include "data/ownership.h"
#include "data/state.h"
#include "library/library_image.h"
#include "worker/job_env.h"

// The daily rotation: the next image of the rotation collections goes on the
// television and shows, each image once per cycle, then the program's own artworks
// are trimmed to the number the user keeps on the television.
namespace easelry::worker {

// Why a rotation fails while no collection is in it, and while the collections in it
// hold no image that can be read; the window ends each failure once it no longer holds.
inline constexpr const char* kNoCollectionInRotation = "No collection is included in the rotation";
inline constexpr const char* kNoSupportedImageInRotation =
    "The collections in the rotation contain no supported images";

struct RotationCandidates {
    std::vector<std::size_t> indexes;  // into the rotation images, scan order
    bool new_cycle = false;            // every image was shown in the current cycle
};

// The images not yet shown in the state's cycle; all of them when none is left.
RotationCandidates rotation_candidates(const std::vector<library::LibraryImage>& images,
                                       const data::PersistentState& state);

// The candidate whose key, ASCII letters lowered, is smallest; the earlier on a tie.
std::size_t pick_sequential(const std::vector<library::LibraryImage>& images,
                            const std::vector<std::size_t>& candidates);

// A uniformly chosen candidate.
std::size_t pick_random(const std::vector<std::size_t>& candidates, std::mt19937_64& generator);

// The oldest of one television's program uploads beyond what is kept (1 to 100; 0
// counts as 1), oldest first.
std::vector<std::string> retention_victims(const data::OwnedArtworks& owned, std::uint32_t tv_retention);

// How long a rotation waits before it selects an artwork again whose display could
// not be verified: 2, 4, 8, ... minutes after that many failed tries, at most an hour.
std::chrono::minutes rotation_display_backoff(std::uint32_t failed_tries);

// The whole rotation. `on_request` (the "run now" command) retries a pending display at
// once instead of waiting for its back-off.
void run_rotation(JobEnv& env, bool on_request = false);

}  // namespace easelry::worker
