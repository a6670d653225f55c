#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "common/result.h"
#include "tv/art/art_timeouts.h"
#include "tv/art/d2d_conn_info.h"

// One blocking connection to a television's D2D socket, plain TCP or TLS, with a
// deadline on the connect and on every single read or write.
namespace easelry::tv {

struct D2dTimeouts {
    std::chrono::milliseconds connect{5000};
    std::chrono::milliseconds io{35000};  // each read or write call; a steady sender is not cut off
    // After a TLS upload: how long the peer may take to close its side, so that
    // records it sent (session tickets) do not turn our close into a reset.
    std::chrono::milliseconds linger{2000};
    // One read_exact may take `io` plus its size at this rate; a slower peer is cut off.
    std::size_t floor_bytes_per_second = 1024 * 1024;
    AbandonFlag abandon;  // as for the Art channel (art_timeouts.h)
};

class D2dSocket {
public:
    // Parses "{ip}:{port}" as a socket address and connects to it, but only to the
    // paired television's own address: an ip that names another host is not
    // followed (logged as INFO) and the television's address is used with the port.
    // `kind` words the errors: "invalid {} address: {}", "{} TCP: ...".
    static Result<std::unique_ptr<D2dSocket>> connect(const D2dTarget& target, std::string_view paired_address,
                                                      std::string_view kind, const D2dTimeouts& timeouts);
    ~D2dSocket();
    D2dSocket(const D2dSocket&) = delete;
    D2dSocket& operator=(const D2dSocket&) = delete;

    // TLS 1.2+ client handshake without certificate or host-name check and without
    // server name indication. Errors: "TLS setup: {}", "{} TLS: {}" with `kind`.
    Status start_tls();
    // Writes every byte; the error is the system's text or "failed to write whole buffer".
    Status write_all(std::string_view bytes);
    // Reads exactly `size` bytes within `io` plus the size at the floor rate; a connection
    // that ends first gives "failed to fill whole buffer", a slower one a time-out text.
    Status read_exact(char* out, std::size_t size);
    // From now on, every read ends within `whole` in all: a peer that keeps each read
    // alive but never ends its transfer gets a time-out text.
    void limit_reads_to(std::chrono::milliseconds whole);
    // Ends an upload: sends the end of the stream; on TLS discards what the peer sent
    // until it closes too (at most the linger time); then closes.
    void finish();
    // Closes the connection (also done by the destructor).
    void close();

private:
    struct Impl;
    explicit D2dSocket(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace easelry::tv
