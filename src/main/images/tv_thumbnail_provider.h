#pragma once

#include <QQuickAsyncImageProvider>
#include <QString>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "main/images/decode_pool.h"

// The television's thumbnails for the artwork grid: the rows carry an
// "image://tv-thumbnail/..." source naming a cached file, and this provider decodes
// that file on a pool thread, so the UI thread never decodes a thumbnail.
namespace easelry::shell {

inline constexpr const char* kTvThumbnailProviderId = "tv-thumbnail";

// What a source names: the artwork (for the failure line) and its cached file.
struct TvThumbnailSource {
    std::string content_id;
    std::filesystem::path file;
};

// The image source of a cached thumbnail. `generation` tells apart two loads of
// the same file, so a refreshed thumbnail is decoded again.
QString tv_thumbnail_source(const std::string& content_id, const std::filesystem::path& file, quint64 generation);
// The artwork and file of a source's id (the part after "image://tv-thumbnail/").
std::optional<TvThumbnailSource> parse_tv_thumbnail_id(const QString& id);

class TvThumbnailProvider : public QQuickAsyncImageProvider {
public:
    // Serves only files directly inside `folder` (the television-thumbnail cache).
    // `report` gets the activity line of a thumbnail that cannot be decoded; it is
    // called on a pool thread.
    TvThumbnailProvider(std::filesystem::path folder, std::function<void(const QString& line)> report);
    ~TvThumbnailProvider() override;

    QQuickImageResponse* requestImageResponse(const QString& id, const QSize& requested_size) override;
    // Shut-down's step (DecodePool::close): later requests are refused.
    void close(std::chrono::milliseconds answers_wait) { pool_.close(answers_wait); }

private:
    std::filesystem::path folder_;
    std::function<void(const QString&)> report_;
    // Thumbnails are small: two threads keep a long grid filling without taking the machine.
    DecodePool pool_{2};
};

}  // namespace easelry::shell
