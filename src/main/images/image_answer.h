#pragma once

#include <QImage>
#include <QQuickImageResponse>
#include <QString>

#include <atomic>
#include <memory>
#include <utility>

// The answer of an asynchronous image provider: a picture decoded on a pool thread,
// or an error, handed to the engine when it arrives.
namespace easelry::shell {

class ImageAnswer : public QQuickImageResponse {
public:
    // `cancelled`, when given, is set once the engine no longer wants the picture;
    // `held` is let go of when the engine deletes the answer (DecodePool::answer_held).
    explicit ImageAnswer(std::shared_ptr<std::atomic<bool>> cancelled = nullptr, std::shared_ptr<void> held = nullptr)
        : cancelled_(std::move(cancelled)), held_(std::move(held)) {}

    void take(QImage image, QString error) {
        image_ = std::move(image);
        error_ = std::move(error);
        emit finished();
    }
    // Answered later, once the one who asked has connected to finished().
    void refuse(QString error) {
        QMetaObject::invokeMethod(
            this, [this, error] { take({}, error); }, Qt::QueuedConnection);
    }

    QQuickTextureFactory* textureFactory() const override {
        return image_.isNull() ? nullptr : QQuickTextureFactory::textureFactoryForImage(image_);
    }
    QString errorString() const override { return error_; }
    void cancel() override {
        if (cancelled_) cancelled_->store(true);
    }

private:
    std::shared_ptr<std::atomic<bool>> cancelled_;
    std::shared_ptr<void> held_;
    QImage image_;
    QString error_;
};

}  // namespace easelry::shell
