#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "worker/job_env.h"

// Fills the window's television artwork grid: the artwork list first, then the
// thumbnails cached on disk, then the missing ones fetched from the television in
// batches, with single requests for what a batch did not deliver.
namespace easelry::worker {

inline constexpr std::size_t kThumbnailBatchSize = 10;
inline constexpr int kThumbnailAttempts = 2;
inline constexpr auto kThumbnailRetryPause = std::chrono::seconds(2);
// Single thumbnail requests waiting at once, for sets that refuse the list request.
inline constexpr std::size_t kThumbnailsInFlight = 8;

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
// failures go into the reports and the log. The missing thumbnails are fetched in the
// order the TV Art page shows them, over one connection; a set that refuses the list
// request is asked one id per request, several at once. When a command waits
// (env.command_waiting), the fetching stops after the items under way and leaves the
// rest in env.thumbnail_resume.
Status refresh_tv_thumbnails(JobEnv& env, const std::string& address, RefreshKind kind = RefreshKind::automatic);

// Goes on with what a refresh left for a command, the same way.
void resume_tv_thumbnails(JobEnv& env, ThumbnailResume resume);
// The same with what env.thumbnail_resume holds (emptying it), when the session in the
// slot is still the one the refresh used; else the rest is dropped.
void resume_tv_thumbnails(JobEnv& env);

// The television's thumbnails of `content_ids`, fetched and cached the way a refresh
// does it but reported to no one: (id as the television named it, cache file). Ids
// whose picture could not be had are left out. When a command waits, the fetching
// stops as a refresh's does, the rest is left out too and `left_for_command` is set.
std::map<std::string, std::filesystem::path> fetch_tv_thumbnails(JobEnv& env,
                                                                 const std::vector<std::string>& content_ids,
                                                                 bool* left_for_command = nullptr);

}  // namespace easelry::worker
