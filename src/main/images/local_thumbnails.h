#pragma once

#include <QQuickAsyncImageProvider>
#include <QString>
#include <QThreadPool>

#include <filesystem>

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

private:
    std::filesystem::path folder_;
    QThreadPool pool_;
};

// The image source of a cached thumbnail file: the provider's address of its file
// name, or empty when there is none.
QString local_thumbnail_source(const std::filesystem::path& cached_file);

// True when `id` can only name a file directly inside the cache folder.
bool is_cache_file_name(const QString& id);

}  // namespace easelry::shell
