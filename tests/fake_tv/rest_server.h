#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/result.h"

// The fake television's plain-HTTP device endpoint: reads one request per
// connection, asks the FakeTv for the answer, writes it and closes.
namespace easelry::fake_tv {

class FakeTv;

class RestServer {
public:
    explicit RestServer(FakeTv& tv);
    ~RestServer();
    RestServer(const RestServer&) = delete;
    RestServer& operator=(const RestServer&) = delete;

    Status start(const std::string& address, std::uint16_t port);
    void stop();
    std::uint16_t port() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace easelry::fake_tv
