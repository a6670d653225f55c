/*
 * Serves TV thumbnails from the thumbnail cache. tv_thumbnail_source packs a generation, the
 * content id and the file path into an image URL, encoding the last two as base64url so they
 * contain no '/'. parse_tv_thumbnail_id unpacks the id the engine passes back.
 * requestImageResponse accepts only files directly inside the cache folder and decodes them with a
 * DecodeJob on the DecodePool. The job's done signal is emitted on a pool thread and connected to
 * the answer's take, so the picture or error reaches the answer on the answer's own thread.
 */
#include "main/images/tv_thumbnail_provider.h"

#include <QByteArray>
#include <QImage>
#include <QRunnable>
#include <QStringList>

#include <utility>

#include "library/image_codec.h"
#include "library/tv_thumbnail.h"
#include "main/images/image_answer.h"
#include "main/qt_text.h"

namespace easelry::shell {

namespace {

// The URL-safe alphabet has no '/' and no trailing '=', so each encoded part survives the split on
// '/' whole.
constexpr auto kBase64 = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

QString encode_part(const QByteArray& bytes) { return QString::fromLatin1(bytes.toBase64(kBase64)); }

std::optional<QByteArray> decode_part(const QString& part) {
    // Any character outside the alphabet makes decoding fail instead of being skipped. Characters
    // that are not Latin-1 become '?' in toLatin1 and fail in the same way.
    auto decoded = QByteArray::fromBase64Encoding(part.toLatin1(), kBase64 | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    return *decoded;
}

QImage to_qimage(const library::Pixels& pixels) {
    // Rows are taken as tightly packed, with a stride of width times channels.
    const QImage::Format format = pixels.channels == 4 ? QImage::Format_RGBA8888 : QImage::Format_RGB888;
    // The view wraps the pixel buffer without owning it. copy() gives the returned image its own
    // data, so the image outlives the pixels.
    QImage view(pixels.data.data(), static_cast<int>(pixels.width), static_cast<int>(pixels.height),
                static_cast<qsizetype>(pixels.width) * pixels.channels, format);
    return view.copy();
}

class DecodeJob : public QObject, public QRunnable {
    Q_OBJECT
public:
    DecodeJob(const DecodePool& pool, TvThumbnailSource source, QSize requested,
              std::function<void(const QString&)> report)
        : pool_(pool), source_(std::move(source)), requested_(requested), report_(std::move(report)) {}

    void run() override {
        // Once shutdown has begun, the answer is sent at once with an error and nothing is
        // decoded.
        if (pool_.closing()) {
            emit done(QImage(), QStringLiteral("The window is closing"));
            return;
        }
        QImage image;
        QString error;
        auto decoded = library::load_cached_thumbnail(
            [&](const std::string& line) {
                error = qtext(line);
                if (report_) report_(error);
            },
            {source_.content_id, source_.file});
        if (decoded) {
            image = to_qimage(decoded->image);
            // A smaller size asked for by the tile is made here too, off the UI thread.
            if (requested_.width() > 0 && requested_.width() < image.width())
                image = image.scaledToWidth(requested_.width(), Qt::SmoothTransformation);
        }
        library::end_image_work_on_this_thread();
        emit done(std::move(image), std::move(error));
    }

signals:
    void done(QImage image, QString error);

private:
    const DecodePool& pool_;
    TvThumbnailSource source_;
    QSize requested_;
    std::function<void(const QString&)> report_;
};

}  // namespace

QString tv_thumbnail_source(const std::string& content_id, const std::filesystem::path& file, quint64 generation) {
    return QStringLiteral("image://%1/%2/%3/%4")
        .arg(QLatin1String(kTvThumbnailProviderId))
        .arg(generation)
        .arg(encode_part(QByteArray::fromStdString(content_id)), encode_part(path_bytes(file)));
}

std::optional<TvThumbnailSource> parse_tv_thumbnail_id(const QString& id) {
    const QStringList parts = id.split(QLatin1Char('/'));
    // Base64url parts contain no '/', so any other count of parts means the id was not made by
    // tv_thumbnail_source.
    if (parts.size() != 3) return std::nullopt;
    auto content_id = decode_part(parts[1]);
    auto file = decode_part(parts[2]);
    // An empty content id is accepted, but an empty file is not.
    if (!content_id || !file || file->isEmpty()) return std::nullopt;
    return TvThumbnailSource{content_id->toStdString(), bytes_path(*file)};
}

TvThumbnailProvider::TvThumbnailProvider(std::filesystem::path folder, std::function<void(const QString&)> report)
    : folder_(std::move(folder).lexically_normal()), report_(std::move(report)) {}

TvThumbnailProvider::~TvThumbnailProvider() = default;

QQuickImageResponse* TvThumbnailProvider::requestImageResponse(const QString& id, const QSize& requested_size) {
    // Even a refused request holds a place in the pool's answer count, so close() also waits for
    // its deletion. No cancel flag is given, so cancel() has no effect on these answers.
    auto* response = new ImageAnswer(nullptr, pool_.answer_held());
    auto source = parse_tv_thumbnail_id(id);
    // Normalizing removes "." and ".." before the check. With a folder of /c, the file
    // /c/x/../a.jpg becomes /c/a.jpg and is accepted, while /c/../a.jpg becomes /a.jpg and is
    // refused.
    if (source) source->file = source->file.lexically_normal();
    // Only files of the thumbnail cache itself are read.
    if (!source || source->file.parent_path() != folder_ || source->file.filename().empty()) {
        response->refuse(QStringLiteral("Not a cached TV thumbnail"));
        return response;
    }
    auto* job = new DecodeJob(pool_, std::move(*source), requested_size, report_);
    QObject::connect(job, &DecodeJob::done, response, &ImageAnswer::take);
    // When the pool is closed, start() has already deleted the job, so only the queued refusal
    // answers the engine.
    if (!pool_.start(job)) response->refuse(QStringLiteral("The window is closing"));
    return response;
}

}  // namespace easelry::shell

#include "tv_thumbnail_provider.moc"
