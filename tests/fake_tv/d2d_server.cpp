/*
 * Serves the fake television's D2D transfers. Each listener accepts one loopback connection on a
 * system-picked port, optionally wraps it in TLS, and runs a body on its own thread; stop()
 * unblocks a pending accept or read by shutting the native descriptor and then joins. The upload
 * listener reads a 4-byte big-endian header length, the header and the image, comparing each
 * against what the request promised, and keeps the result for wait(). The thumbnail listener
 * writes prebuilt frames and marks them served. Each guards its result with a mutex and condition
 * variable so the test thread can wait with a timeout.
 */
#include "fake_tv/d2d_server.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

#include <fmt/format.h>
#include <openssl/ssl.h>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>

#include "fake_tv/tls_cert.h"

namespace easelry::fake_tv {

namespace asio = boost::asio;
namespace ssl = boost::asio::ssl;
using asio::ip::tcp;
using boost::system::error_code;

namespace {

// Ends a blocked accept or read from another thread.
template <class Handle>
void shutdown_native(Handle handle) {
#ifdef _WIN32
    ::shutdown(handle, SD_BOTH);
#else
    ::shutdown(handle, SHUT_RDWR);
#endif
}

// Most significant byte first: 300 becomes the bytes 00 00 01 2C.
std::string be32(std::uint32_t v) {
    std::string out(4, '\0');
    out[0] = static_cast<char>((v >> 24) & 0xFF);
    out[1] = static_cast<char>((v >> 16) & 0xFF);
    out[2] = static_cast<char>((v >> 8) & 0xFF);
    out[3] = static_cast<char>(v & 0xFF);
    return out;
}

// Accepts one connection on a loopback address, plain or TLS, on its own thread.
class OneShotListener {
public:
    OneShotListener(const std::string& address, bool secured) : acceptor_(io_), socket_(io_) {
        // Port 0 lets the system pick a free port, which port() then reports.
        tcp::endpoint endpoint(asio::ip::make_address(address), 0);
        acceptor_.open(endpoint.protocol());
        acceptor_.set_option(tcp::acceptor::reuse_address(true));
        acceptor_.bind(endpoint);
        // A backlog of one: the listener is meant for exactly one connection.
        acceptor_.listen(1);
        port_ = acceptor_.local_endpoint().port();
        if (secured) {
            context_.emplace(ssl::context::tls_server);
            // One certificate per process: making a key for every listener would be slow.
            static const TlsIdentity cert = make_self_signed_identity("fake-tv-d2d");
            context_->use_certificate_chain(asio::buffer(cert.certificate_pem));
            context_->use_private_key(asio::buffer(cert.private_key_pem), ssl::context::pem);
            // Records the server name a client asks for; the program must send none.
            SSL_CTX_set_tlsext_servername_callback(context_->native_handle(), &OneShotListener::on_server_name);
            SSL_CTX_set_tlsext_servername_arg(context_->native_handle(), this);
        }
    }

    ~OneShotListener() { stop(); }

    // The server name of the TLS client hello; empty when none was sent.
    const std::string& server_name() const { return server_name_; }

    static int on_server_name(SSL* ssl, int*, void* arg) {
        // SSL_get_servername gives null when the hello carried no name, leaving server_name_
        // empty.
        if (const char* name = SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name)) {
            static_cast<OneShotListener*>(arg)->server_name_ = name;
        }
        // Answering OK lets the handshake go on whatever name was sent; the name is only recorded.
        return SSL_TLSEXT_ERR_OK;
    }

    std::uint16_t port() const { return port_; }

    // Runs `body` on the accepted connection, on the listener's thread.
    void start(std::function<void(OneShotListener&)> body) {
        thread_ = std::thread([this, body = std::move(body)] {
            // Runs its destructor on every exit path of the thread, including a failed accept or
            // handshake, so finished() turns true in each case.
            struct MarkFinished {
                std::atomic<bool>& flag;
                ~MarkFinished() { flag = true; }
            } mark{finished_};
            error_code ec;
            // Blocks until a client connects, or until stop() shuts the descriptor and the accept
            // fails with ec set.
            acceptor_.accept(socket_, ec);
            {
                std::lock_guard lock(mutex_);
                // One connection only: the listening socket goes as soon as it came.
                error_code ignored;
                acceptor_.close(ignored);
                // A failed accept ends the thread; stop() then has no connection to shut.
                if (ec) return;
                accepted_ = true;
                // A stop() that came between the accept and this lock wins: the connection is not
                // served, and the socket closes with the listener.
                if (stopping_) return;
            }
            // A failure to set no_delay is ignored; ec is reused by the handshake below.
            socket_.set_option(tcp::no_delay(true), ec);
            if (context_) {
                // The TLS stream wraps a reference to socket_, so read, write and close pick the
                // encrypted path whenever tls_ is set.
                tls_.emplace(socket_, *context_);
                tls_->handshake(ssl::stream_base::server, ec);
                if (ec) return;
            }
            body(*this);
        });
    }

    // The transfer ended (or never came and the listener was stopped); the thread
    // touches nothing more.
    bool finished() const { return finished_; }

    // Unblocks an accept or a read and joins the thread.
    void stop() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            // Shutdown rather than close: it wakes the blocked accept or read without freeing a
            // descriptor the listener's thread is still using.
            if (acceptor_.is_open()) shutdown_native(acceptor_.native_handle());
            if (accepted_) shutdown_native(socket_.native_handle());
        }
        cv_.notify_all();
        // Joined after the lock is released, since the thread itself takes mutex_ in close() and
        // hold().
        if (thread_.joinable()) thread_.join();
    }

    // Waits until stop().
    void hold() {
        std::unique_lock lock(mutex_);
        // Wakes on stop()'s notify; the predicate guards against spurious wakeups and a stop that
        // came first.
        cv_.wait(lock, [&] { return stopping_; });
    }

    std::size_t read(char* out, std::size_t size, error_code& ec) {
        // asio::read keeps reading until the buffer is full or an error comes, so a short count
        // means the stream ended or failed.
        if (tls_) return asio::read(*tls_, asio::buffer(out, size), ec);
        return asio::read(socket_, asio::buffer(out, size), ec);
    }

    void write(std::string_view bytes, error_code& ec) {
        if (tls_) asio::write(*tls_, asio::buffer(bytes.data(), bytes.size()), ec);
        else asio::write(socket_, asio::buffer(bytes.data(), bytes.size()), ec);
    }

    void close() {
        error_code ignored;
        // The TLS shutdown comes before the socket closes so the client can see an orderly end of
        // the TLS session; its error is ignored.
        if (tls_) tls_->shutdown(ignored);
        std::lock_guard lock(mutex_);
        accepted_ = false;  // stop() must not touch a descriptor that may be reused
        socket_.shutdown(tcp::socket::shutdown_both, ignored);
        socket_.close(ignored);
    }

private:
    asio::io_context io_;
    tcp::acceptor acceptor_;
    tcp::socket socket_;
    std::optional<ssl::context> context_;
    std::optional<ssl::stream<tcp::socket&>> tls_;
    std::uint16_t port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool stopping_ = false;
    bool accepted_ = false;
    std::atomic<bool> finished_{false};
    std::string server_name_;
};

// Every check below compares exact bytes against what the request promised and stops at the first
// difference, recording it in problem.
ReceivedUpload read_upload(OneShotListener& conn, const ExpectedUpload& expected) {
    ReceivedUpload got;
    got.server_name = conn.server_name();
    const std::string want_header = expected_upload_header(expected);
    // For a 120-byte header this is the bytes 00 00 00 78.
    const std::string want_prefix = be32(static_cast<std::uint32_t>(want_header.size()));
    error_code ec;
    got.prefix.resize(4);
    if (conn.read(got.prefix.data(), 4, ec) != 4) {
        got.problem = fmt::format("connection ended before the header length: {}", ec.message());
        return got;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(got.prefix.data());
    // The decoded length is used for the message and, once the prefix matched, as the size to
    // read.
    const std::uint32_t h =
        (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
    // The prefix is checked before any header bytes are read, so a wrong length never sizes a
    // buffer.
    if (got.prefix != want_prefix) {
        got.problem = fmt::format("header length {} where {} was expected", h, want_header.size());
        return got;
    }
    got.header.resize(h);
    if (conn.read(got.header.data(), h, ec) != h) {
        got.problem = fmt::format("connection ended inside the header: {}", ec.message());
        return got;
    }
    if (got.header != want_header) {
        got.problem = fmt::format("header {} where {} was expected", got.header, want_header);
        return got;
    }
    // The image size comes from the request's file_size, not from anything in the stream.
    got.image.resize(static_cast<std::size_t>(expected.file_length));
    const std::size_t n = conn.read(got.image.data(), got.image.size(), ec);
    if (n != got.image.size()) {
        // A short read keeps only the bytes that came, so image.size() shows how far the client
        // got.
        got.image.resize(n);
        got.problem =
            fmt::format("connection ended after {} of {} image bytes: {}", n, expected.file_length, ec.message());
        return got;
    }
    char extra = 0;
    // The client must close right after the image: this one-byte read should return 0 at end of
    // stream, and it blocks until the peer closes or stop() shuts the socket.
    if (conn.read(&extra, 1, ec) != 0) got.problem = "bytes after the image";
    return got;
}

}  // namespace

// The doubled braces are fmt escapes; a 5-byte image named "image" with key k gives
// {"fileLength":5,"fileName":"image","fileType":"jpg","num":0,"secKey":"k","total":1,"version":"0.0.1"}.
std::string expected_upload_header(const ExpectedUpload& e) {
    return fmt::format(
        R"({{"fileLength":{},"fileName":"{}","fileType":"jpg","num":0,"secKey":"{}","total":1,"version":"0.0.1"}})",
        e.file_length, e.file_name, e.key);
}

struct D2dUploadListener::Impl {
    OneShotListener listener;
    std::mutex mutex;
    std::condition_variable cv;
    std::optional<ReceivedUpload> received;

    Impl(const std::string& address, bool secured) : listener(address, secured) {}
};

D2dUploadListener::D2dUploadListener(const std::string& address, bool secured, ExpectedUpload expected, Done on_done)
    : impl_(std::make_unique<Impl>(address, secured)) {
    Impl* impl = impl_.get();
    // The raw Impl pointer stays valid for the thread's life: the destructor joins the thread
    // before impl_ is freed.
    impl->listener.start([impl, expected = std::move(expected), on_done = std::move(on_done)](OneShotListener& conn) {
        ReceivedUpload got = read_upload(conn, expected);
        // The connection is closed before on_done runs and before the result is stored, so a
        // caller woken by wait() finds the socket already closed.
        conn.close();
        // on_done sees the result first and may take its image bytes before the stored copy is
        // made.
        if (on_done) on_done(got);
        {
            std::lock_guard lock(impl->mutex);
            impl->received = std::move(got);
        }
        impl->cv.notify_all();
    });
}

D2dUploadListener::~D2dUploadListener() { impl_->listener.stop(); }

std::uint16_t D2dUploadListener::port() const { return impl_->listener.port(); }

bool D2dUploadListener::finished() const { return impl_->listener.finished(); }

const ReceivedUpload* D2dUploadListener::wait(std::chrono::milliseconds timeout) {
    std::unique_lock lock(impl_->mutex);
    // Returns when the result is stored or when the timeout passes, whichever comes first.
    impl_->cv.wait_for(lock, timeout, [&] { return impl_->received.has_value(); });
    // The pointer refers into Impl, so it stays valid only while the listener lives.
    return impl_->received ? &*impl_->received : nullptr;
}

std::string thumbnail_frame_bytes(std::string_view header_json, std::string_view image) {
    std::string out = be32(static_cast<std::uint32_t>(header_json.size()));
    out.append(header_json);
    out.append(image);
    return out;
}

// For file id "A", a 3-byte image, num 0 and total 1 the header is
// {"fileID":"A","fileLength":3,"num":0,"total":1}.
std::string thumbnail_frame(std::string_view file_id, std::string_view image, std::uint64_t num, std::uint64_t total) {
    return thumbnail_frame_bytes(fmt::format(R"({{"fileID":"{}","fileLength":{},"num":{},"total":{}}})", file_id,
                                             image.size(), num, total),
                                 image);
}

struct D2dThumbnailListener::Impl {
    OneShotListener listener;
    std::mutex mutex;
    std::condition_variable cv;
    bool served = false;

    Impl(const std::string& address, bool secured) : listener(address, secured) {}
};

D2dThumbnailListener::D2dThumbnailListener(const std::string& address, bool secured, std::string bytes, bool hold_open)
    : impl_(std::make_unique<Impl>(address, secured)) {
    Impl* impl = impl_.get();
    impl->listener.start([impl, bytes = std::move(bytes), hold_open](OneShotListener& conn) {
        error_code ec;
        // A write error is ignored; served turns true once the write returned, whatever its
        // outcome.
        conn.write(bytes, ec);
        {
            std::lock_guard lock(impl->mutex);
            impl->served = true;
        }
        impl->cv.notify_all();
        // With hold_open the connection stays up, sending nothing, until stop() from the
        // destructor releases hold().
        if (hold_open) conn.hold();
        conn.close();
    });
}

D2dThumbnailListener::~D2dThumbnailListener() { impl_->listener.stop(); }

std::uint16_t D2dThumbnailListener::port() const { return impl_->listener.port(); }

bool D2dThumbnailListener::finished() const { return impl_->listener.finished(); }

bool D2dThumbnailListener::served(std::chrono::milliseconds timeout) {
    std::unique_lock lock(impl_->mutex);
    impl_->cv.wait_for(lock, timeout, [&] { return impl_->served; });
    // Reports the flag after waiting, so false means no client was served within the timeout.
    return impl_->served;
}

}  // namespace easelry::fake_tv
