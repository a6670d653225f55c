#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "worker/job_env.h"

// Fills the window's television artwork grid: the artwork list first, then the
// thumbnails cached on disk, then the missing ones fetched from the television in
// batches, with single retries for what a batch did not deliver.
namespace easelry::worker {

inline constexpr std::size_t kThumbnailBatchSize = 10;
inline constexpr int kThumbnailAttempts = 2;
inline constexpr auto kThumbnailRetryPause = std::chrono::seconds(2);

// The ids in list order, cut into batches of at most 10.
std::vector<std::vector<std::string>> thumbnail_batches(const std::vector<std::string>& content_ids);

// Accepts JPEG, PNG and WebP bytes that decode, and stores them unchanged as the
// cache file of `key` (library::tv_thumbnail_key; written under a temporary name,
// then renamed).
Result<std::filesystem::path> check_thumbnail_format(const std::filesystem::path& cache_folder, const std::string& key,
                                                     std::string_view bytes);

// The window's own refresh asks again for every missing thumbnail; the refreshes that
// follow other work skip those that stayed unavailable before (reported unavailable).
enum class RefreshKind { automatic, requested };

// Fails only when there is no session or the artwork list cannot be read; thumbnail
// failures go into the reports and the log.
Status refresh_tv_thumbnails(JobEnv& env, const std::string& address, RefreshKind kind = RefreshKind::automatic);

}  // namespace easelry::worker
