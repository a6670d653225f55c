#include "main/images/local_thumbnails.h"

#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QObject>
#include <QRunnable>

#include <atomic>
#include <memory>

#include "library/decode_memory.h"
#include "library/image_codec.h"
#include "main/images/image_answer.h"
#include "main/qt_text.h"

namespace easelry::shell {

namespace {

// Our thumbnails are a few kilobytes; anything far larger is not one of them.
constexpr qint64 kMaxFileBytes = 4 * 1024 * 1024;
constexpr int kMaxSide = 4096;

QImage read_thumbnail(const QString& file, const QSize& requested) {
    QFileInfo info(file);
    if (!info.isFile() || info.size() > kMaxFileBytes) return {};
    QImageReader reader(file);
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaxSide || size.height() > kMaxSide) return {};
    QSize out = size;
    if (requested.width() > 0 && requested.height() > 0 &&
        (size.width() > requested.width() || size.height() > requested.height())) {
        out = size.scaled(requested, Qt::KeepAspectRatio);
        reader.setScaledSize(out);
    }
    // Any file of the data folder may claim a picture whose decoder holds far more than
    // its size: priced from its headers and held from the budget of every decode.
    auto memory = library::hold_decode_memory_for(qtext_path(file),
                                                  library::image_memory(static_cast<std::uint64_t>(out.width()),
                                                                        static_cast<std::uint64_t>(out.height()), 4));
    if (!memory) return {};
    return reader.read();
}

// Decodes on the pool and hands the picture to its response; a response that went
// away first simply never hears of it.
class ThumbnailJob : public QObject, public QRunnable {
    Q_OBJECT
public:
    ThumbnailJob(const DecodePool& pool, QString file, QSize requested, std::shared_ptr<std::atomic<bool>> cancelled)
        : pool_(pool), file_(std::move(file)), requested_(requested), cancelled_(std::move(cancelled)) {}

    void run() override {
        QImage image;
        if (!cancelled_->load() && !pool_.closing()) image = read_thumbnail(file_, requested_);
        library::end_image_work_on_this_thread();
        emit done(image);
    }

signals:
    void done(const QImage& image);

private:
    const DecodePool& pool_;
    QString file_;
    QSize requested_;
    std::shared_ptr<std::atomic<bool>> cancelled_;
};

}  // namespace

bool is_cache_file_name(const QString& id) {
    if (id.isEmpty() || id.size() > 200 || id == QLatin1String(".") || id == QLatin1String("..")) return false;
    for (QChar c : id) {
        const bool allowed = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                             c == u'.' || c == u'-' || c == u'_';
        if (!allowed) return false;
    }
    return true;
}

QString local_thumbnail_source(const std::filesystem::path::string_type& cached_file) {
    // The name is cut from the text: a row is made for every image of the library.
    constexpr std::filesystem::path::value_type kSeparators[] = {'/', std::filesystem::path::preferred_separator, 0};
    const auto cut = cached_file.find_last_of(kSeparators);
    const QString name = path_qtext(cut == cached_file.npos ? cached_file : cached_file.substr(cut + 1));
    if (!is_cache_file_name(name)) return {};
    return QStringLiteral("image://%1/%2").arg(QLatin1String(kLocalThumbnailProvider), name);
}

LocalThumbnailProvider::LocalThumbnailProvider(std::filesystem::path folder) : folder_(std::move(folder)) {}

LocalThumbnailProvider::~LocalThumbnailProvider() = default;

QQuickImageResponse* LocalThumbnailProvider::requestImageResponse(const QString& id, const QSize& requested_size) {
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    auto* response = new ImageAnswer(cancelled, pool_.answer_held());
    if (!is_cache_file_name(id)) {
        response->refuse(QStringLiteral("No such thumbnail"));
        return response;
    }
    auto* job = new ThumbnailJob(pool_, path_qtext(folder_ / qtext_path(id)), requested_size, cancelled);
    QObject::connect(job, &ThumbnailJob::done, response, [response](const QImage& image) {
        response->take(image, image.isNull() ? QStringLiteral("No such thumbnail") : QString());
    });
    if (!pool_.start(job)) response->refuse(QStringLiteral("The window is closing"));
    return response;
}

}  // namespace easelry::shell

#include "local_thumbnails.moc"
