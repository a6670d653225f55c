#pragma once

#include <QQuickAsyncImageProvider>
#include <QString>

#include <filesystem>

#include "main/images/decode_pool.h"

// The Collections page's thumbnails, read from the local thumbnail cache off the UI
// thread: "image://local-thumbnails/{file name}" is the cached file of that name.
namespace easelry::shell {

inline constexpr const char* kLocalThumbnailProvider = "local-thumbnails";

class LocalThumbnailProvider : public QQuickAsyncImageProvider {
public:
    // `folder` is the thumbnail cache; nothing outside it is ever read.
    explicit LocalThumbnailProvider(std::filesystem::path folder);
    ~LocalThumbnailProvider() override;

    QQuickImageResponse* requestImageResponse(const QString& id, const QSize& requested_size) override;
    // Shut-down's step (DecodePool::close): later requests are refused.
    void close(std::chrono::milliseconds answers_wait) { pool_.close(answers_wait); }

private:
    std::filesystem::path folder_;
    // Small files: two readers keep a scrolling list fed without taking the machine.
    DecodePool pool_{2};
};

// The image source of a cached thumbnail file, given as the text of its path: the
// provider's address of its file name, or empty when there is none.
QString local_thumbnail_source(const std::filesystem::path::string_type& cached_file);

// True when `id` can only name a file directly inside the cache folder.
bool is_cache_file_name(const QString& id);

}  // namespace easelry::shell
