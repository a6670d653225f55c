// The D2D socket: conn_info, the upload header and stream, the connect rules.
#include <memory>
#include <string>
#include <vector>

#ifndef _WIN32
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <nlohmann/json.hpp>

#include "data/log.h"
#include "fake_tv/d2d_server.h"
#include "support/temp_dir.h"
#include "tv/art/d2d_conn_info.h"
#include "tv/art/d2d_socket.h"
#include "tv/art/d2d_upload_stream.h"
#include "tv/trickle_peer.h"

namespace easelry::tv {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The header is compact JSON with its keys in sorted order. For this input it is 104 characters
// long, and the four-byte big-endian prefix 00 00 00 68 is that length, since 0x68 = 104.
TEST(D2dUploadHeader, ThousandByteJpegWithKeyKStartsWith00000068) {
    auto header = send_d2d_header(1000, "k", false);
    ASSERT_TRUE(header) << header.error().text;
    EXPECT_EQ(
        *header,
        R"({"fileLength":1000,"fileName":"image","fileType":"jpg","num":0,"secKey":"k","total":1,"version":"0.0.1"})");
    auto block = d2d_header_block(*header);
    ASSERT_TRUE(block);
    EXPECT_EQ(block->substr(0, 4), std::string("\x00\x00\x00\x68", 4));
    EXPECT_EQ(block->substr(4), *header);

    // The legacy form swaps "image" for "dummy". Both names have five letters, so the legacy
    // header is also 104 characters.
    auto legacy = send_d2d_header(1000, "k", true);
    ASSERT_TRUE(legacy);
    EXPECT_THAT(*legacy, HasSubstr(R"("fileName":"dummy")"));
    EXPECT_EQ(legacy->size(), 104u);
}

// The bytes FF FE are not valid UTF-8, so JSON encoding of the key fails, and the failure is
// returned with this prefix.
TEST(D2dUploadHeader, KeyThatIsNotUtf8CannotBeEncoded) {
    auto header = send_d2d_header(10, std::string("\xff\xfe", 2), false);
    ASSERT_FALSE(header);
    EXPECT_THAT(header.error().text, StartsWith("could not encode D2D header: "));
}

// conn_info may be an object or a string holding JSON. A string is parsed, and even an array "[1]"
// is accepted at this step. Port values that come as strings stay strings, and dump() sorts the
// keys.
TEST(D2dConnInfo, AnswerForms) {
    struct Case {
        const char* answer;
        const char* result;  // compact JSON of the conn_info, or the error's start
        bool ok;
    };
    // A non-string, non-object conn_info is called invalid, and a missing one, even at a top-level
    // array, is called missing. Both errors quote the whole answer.
    const Case cases[] = {
        {R"({"conn_info":{"ip":"127.0.0.1","port":5}})", R"({"ip":"127.0.0.1","port":5})", true},
        {R"({"conn_info":"{\"ip\":\"127.0.0.1\",\"port\":\"8002\",\"key\":\"x\"}"})",
         R"({"ip":"127.0.0.1","key":"x","port":"8002"})", true},
        {R"({"conn_info":"[1]"})", "[1]", true},
        {R"({"conn_info":"{nope"})", "invalid conn_info JSON: ", false},
        {R"({"conn_info":5})", R"(invalid conn_info in upload response: {"conn_info":5})", false},
        {R"({"event":"ready_to_use"})", R"(conn_info missing from upload response: {"event":"ready_to_use"})", false},
        {R"([1,2])", "conn_info missing from upload response: [1,2]", false},
    };
    for (const auto& c : cases) {
        auto got = parse_conn_info(json::parse(c.answer));
        ASSERT_EQ(got.ok(), c.ok) << c.answer;
        if (c.ok) {
            EXPECT_EQ(got->dump(), c.result) << c.answer;
        } else {
            EXPECT_THAT(got.error().text, StartsWith(c.result)) << c.answer;
        }
    }
}

// The port is read from a number or from text such as "+8002", and 70000 or "-1" count as missing.
// secured is true for boolean true or the text "TRUE", but false for "yes" or 1. Each error starts
// with the kind passed in.
TEST(D2dConnInfo, MemberReadings) {
    struct Case {
        const char* info;
        const char* error;  // empty when it reads
        std::uint16_t port;
        bool secured;
    };
    const Case cases[] = {
        {R"({"ip":"127.0.0.1","port":"8002","key":"k"})", "", 8002, false},
        {R"({"ip":"127.0.0.1","port":"+8002","key":"k","secured":"TRUE"})", "", 8002, true},
        {R"({"ip":"127.0.0.1","port":1,"key":"k","secured":true})", "", 1, true},
        {R"({"ip":"127.0.0.1","port":1,"key":"k","secured":"yes"})", "", 1, false},
        {R"({"ip":"127.0.0.1","port":1,"key":"k","secured":1})", "", 1, false},
        {R"({"ip":"127.0.0.1","port":70000,"key":"k"})",
         R"(D2D upload port missing: {"ip":"127.0.0.1","key":"k","port":70000})", 0, false},
        {R"({"ip":"127.0.0.1","port":"-1","key":"k"})", "D2D upload port missing: ", 0, false},
        {R"({"ip":7,"port":1,"key":"k"})", "D2D upload IP missing: ", 0, false},
        {R"({"ip":"127.0.0.1","port":1})", R"(D2D upload key missing: {"ip":"127.0.0.1","port":1})", 0, false},
        {R"({"ip":"127.0.0.1","port":1,"key":3})", "D2D upload key missing: ", 0, false},
        {R"([1])", "D2D upload IP missing: [1]", 0, false},
    };
    for (const auto& c : cases) {
        // The third argument makes the key required. Passing false, as thumbnail sockets do,
        // accepts an answer without a key.
        auto got = read_d2d_target(json::parse(c.info), "D2D upload", true);
        if (std::string(c.error).empty()) {
            ASSERT_TRUE(got) << c.info << ": " << got.error().text;
            EXPECT_EQ(got->port, c.port) << c.info;
            EXPECT_EQ(got->secured, c.secured) << c.info;
        } else {
            ASSERT_FALSE(got) << c.info;
            EXPECT_THAT(got.error().text, StartsWith(c.error)) << c.info;
        }
    }
    // Thumbnail sockets do not read the key.
    EXPECT_TRUE(read_d2d_target(json::parse(R"({"ip":"127.0.0.1","port":1})"), "D2D thumbnail", false));
}

// Builds deterministic test bytes that vary with position, so a misplaced or lost piece changes
// the result; byte 3, for instance, is (3*31+7)&0xFF = 100. The first three bytes are overwritten
// with FF D8 FF, the start of a JPEG file.
std::string jpeg_bytes(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + 7) & 0xFF);
    bytes[0] = '\xFF';
    bytes[1] = '\xD8';
    bytes[2] = '\xFF';
    return bytes;
}

// Runs one upload in a fixed order: connect, build the header from the target's key, start TLS
// only when the target is secured, stream header and image, then finish. finish runs even when the
// write fails, so the listener always sees the connection end.
Status upload_to(const D2dTarget& target, std::string_view paired, std::string_view image, bool legacy) {
    auto socket = D2dSocket::connect(target, paired, "D2D", {});
    if (!socket) return socket.error();
    auto header = send_d2d_header(image.size(), target.key, legacy);
    if (!header) return header.error();
    if (target.secured) {
        if (auto st = (*socket)->start_tls(); !st) return st;
    }
    auto st = write_d2d_upload(**socket, *header, image);
    (*socket)->finish();
    return st;
}

// Covers all four mixes of plain or TLS with current or legacy header. The fake checks the
// announced length, name and key, and collects every byte. An empty server_name shows that TLS
// sent no server name indication.
TEST(D2dUploadStream, FakeTelevisionReceivesEveryByteOnPlainAndTls) {
    for (bool secured : {false, true}) {
        for (bool legacy : {false, true}) {
            const std::string image = jpeg_bytes(legacy ? 1000 : 300'000);
            fake_tv::D2dUploadListener tv("127.0.0.1", secured, {image.size(), legacy ? "dummy" : "image", "k"});
            D2dTarget target{"127.0.0.1", tv.port(), "k", secured};
            ASSERT_TRUE(upload_to(target, "127.0.0.1", image, legacy)) << secured;
            auto got = tv.wait();
            ASSERT_TRUE(got);
            EXPECT_TRUE(got->ok()) << got->problem;
            EXPECT_TRUE(got->image == image) << got->image.size();
            EXPECT_EQ(got->server_name, "");  // no server name indication
            if (legacy) { EXPECT_EQ(got->prefix, std::string("\x00\x00\x00\x68", 4)); }
        }
    }
}

// The callback hands out pieces ending at each cut and signals the end with an empty view. Cuts
// {1000, 2500} stop 500 bytes short. With {1000, 3001}, the second piece is 2001 bytes read from
// `longer`, one byte past the 3000 announced.
TEST(D2dUploadStream, PiecesMustAddUpToTheAnnouncedLength) {
    const std::string image = jpeg_bytes(3000);
    struct Case {
        std::vector<std::size_t> cuts;  // where the pieces end
        std::string error;
    };
    const Case cases[] = {
        {{1000, 2500, 3000}, ""},
        {{1000, 2500}, "D2D image transfer: the image ended after 2500 of 3000 bytes"},
        {{1000, 3001}, "D2D image transfer: the image is longer than the 3000 bytes announced"},
    };
    for (const auto& c : cases) {
        fake_tv::D2dUploadListener tv("127.0.0.1", false, {image.size(), "image", "k"});
        auto socket = D2dSocket::connect({"127.0.0.1", tv.port(), "k", false}, "127.0.0.1", "D2D", {});
        ASSERT_TRUE(socket);
        const std::string longer = image + "x";
        std::size_t at = 0, next = 0;
        auto st = write_d2d_upload(**socket, *send_d2d_header(image.size(), "k", false), image.size(),
                                   [&]() -> Result<std::string_view> {
                                       if (next == c.cuts.size()) return std::string_view();
                                       const std::size_t from = at;
                                       at = c.cuts[next++];
                                       return std::string_view(longer).substr(from, at - from);
                                   });
        (*socket)->finish();
        if (c.error.empty()) {
            ASSERT_TRUE(st) << st.error().text;
            auto got = tv.wait();
            ASSERT_TRUE(got);
            EXPECT_TRUE(got->image == image);
        } else {
            ASSERT_FALSE(st);
            EXPECT_EQ(st.error().text, c.error);
            // The listener is still waited on after a failure, so its thread ends before the next
            // case starts a new one.
            tv.wait();
        }
    }
}

// The sender cannot tell that the key is wrong, so the upload reports success. Only the fake's
// problem text shows the secKey it received.
TEST(D2dUploadStream, WrongKeyIsSeenByTheFakeTelevision) {
    const std::string image = jpeg_bytes(1000);
    fake_tv::D2dUploadListener tv("127.0.0.1", false, {image.size(), "image", "right"});
    ASSERT_TRUE(upload_to({"127.0.0.1", tv.port(), "wrong", false}, "127.0.0.1", image, false));
    auto got = tv.wait();
    ASSERT_TRUE(got);
    EXPECT_THAT(got->problem, HasSubstr(R"("secKey":"wrong")"));
}

// The log is reset before and after the test so that no other test writes into this temporary
// file.
TEST(D2dSocketConnect, AnotherHostIsNotFollowedAndIsLogged) {
    testing::TempDir dir;
    log::reset_for_tests();
    ASSERT_TRUE(log::init_log(dir / "app.log"));
    const std::string image = jpeg_bytes(2000);
    fake_tv::D2dUploadListener tv("127.0.0.41", false, {image.size(), "image", "k"});
    // The answer names 127.0.0.99; the paired television is 127.0.0.41.
    ASSERT_TRUE(upload_to({"127.0.0.99", tv.port(), "k", false}, "127.0.0.41", image, false));
    auto got = tv.wait();
    ASSERT_TRUE(got);
    EXPECT_TRUE(got->ok()) << got->problem;
    const std::string log_text = testing::read_file(dir / "app.log");
    EXPECT_THAT(
        log_text,
        HasSubstr(
            "[INFO] D2D socket: the TV named the host 127.0.0.99; connecting to the paired TV at 127.0.0.41 instead"));
    log::reset_for_tests();
}

// A link-local IPv6 address and a host name are both rejected before connecting. The refused cases
// show that the error prefix follows the kind argument.
TEST(D2dSocketConnect, AddressAndConnectFailures) {
    // A free port: bound, then released.
    std::uint16_t free_port = 0;
    {
        boost::asio::io_context io;
        boost::asio::ip::tcp::acceptor a(io, {boost::asio::ip::make_address("127.0.0.37"), 0});
        free_port = a.local_endpoint().port();
    }
    struct Case {
        D2dTarget target;
        const char* kind;
        const char* error;
    };
    const Case cases[] = {
        {{"fe80::1", 80, "", false}, "D2D", "invalid D2D address: "},
        {{"tv.local", 80, "", false}, "D2D thumbnail", "invalid D2D thumbnail address: "},
        {{"127.0.0.37", free_port, "", false}, "D2D", "D2D TCP: connection refused"},
        {{"127.0.0.37", free_port, "", false}, "D2D thumbnail", "D2D thumbnail TCP: connection refused"},
    };
    for (const auto& c : cases) {
        auto got = D2dSocket::connect(c.target, "127.0.0.37", c.kind, {});
        ASSERT_FALSE(got) << c.target.ip;
        EXPECT_THAT(got.error().text, StartsWith(c.error));
    }
    // Bracketed IPv6 parses; it is another host than the paired one, so the pair's address is used.
    auto v6 = D2dSocket::connect({"[::1]", free_port, "", false}, "127.0.0.37", "D2D", {});
    ASSERT_FALSE(v6);
    EXPECT_EQ(v6.error().text, "D2D TCP: connection refused");
}

#ifndef _WIN32
// With a backlog of 0 and no accept, four pending non-blocking connects fill the listen queue, so
// the next connect waits until the injected 200 ms deadline ends it.
TEST(D2dSocketConnect, ConnectDeadlineIsInjectable) {
    // A listener that never accepts, with its queue full: further connects hang.
    namespace asio = boost::asio;
    asio::io_context io;
    asio::ip::tcp::acceptor full(io);
    const asio::ip::tcp::endpoint at(asio::ip::make_address("127.0.0.38"), 0);
    full.open(at.protocol());
    full.bind(at);
    full.listen(0);
    const auto port = full.local_endpoint().port();
    // Non-blocking connects that are left pending fill the queue without waiting here.
    std::vector<int> queued;
    for (int i = 0; i < 4; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port);
        ::inet_pton(AF_INET, "127.0.0.38", &sa.sin_addr);
        ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        queued.push_back(fd);
    }
    D2dTimeouts t;
    t.connect = std::chrono::milliseconds(200);
    const auto start = std::chrono::steady_clock::now();
    auto got = D2dSocket::connect({"127.0.0.38", port, "", false}, "127.0.0.38", "D2D thumbnail", t);
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().text, "D2D thumbnail TCP: timed out");
    // The system's own time-out gives the same text only after about two minutes; the
    // bound sits far from both, so that no load of the machine reaches it.
    EXPECT_LT(took, std::chrono::seconds(60));
    // The defaults are pinned here: 5 s for connect and 35 s for I/O.
    EXPECT_EQ(D2dTimeouts{}.connect, std::chrono::seconds(5));
    EXPECT_EQ(D2dTimeouts{}.io, std::chrono::seconds(35));
    for (int fd : queued) ::close(fd);
}
#endif

// The TLS peer leaves bytes unread and never closes. With I/O set to 30 minutes, only the 150 ms
// linger can end finish(). The lower bound shows that finish did wait rather than return at once.
TEST(D2dSocketFinish, TlsPeerThatNeverClosesIsLeftAfterTheLinger) {
    fake_tv::D2dThumbnailListener tv("127.0.0.1", true, "unread bytes from the television", true);
    D2dTimeouts t;
    t.linger = std::chrono::milliseconds(150);
    t.io = std::chrono::minutes(30);  // only the linger can end the wait within the test
    auto socket = D2dSocket::connect({"127.0.0.1", tv.port(), "", true}, "127.0.0.1", "D2D", t);
    ASSERT_TRUE(socket);
    ASSERT_TRUE((*socket)->start_tls());
    ASSERT_TRUE((*socket)->write_all("image bytes"));
    const auto start = std::chrono::steady_clock::now();
    (*socket)->finish();
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
    EXPECT_EQ(D2dTimeouts{}.linger, std::chrono::seconds(2));
}

// 200 bytes at one every 20 ms take about 4 s. Each single read is quick, but the whole exceeds
// the 300 ms I/O limit at the default floor of 1 MiB a second. The error names the bytes received
// and is classed as TimedOut.
TEST(D2dSocketRead, APeerSlowerThanTheFloorRateIsCutOff) {
    // 200 bytes at a byte every 20 ms: each read is quick, the whole is far too slow.
    testing::TricklePeer peer("127.0.0.39", std::string(200, 'x'), std::chrono::milliseconds(20));
    D2dTimeouts t;
    t.io = std::chrono::milliseconds(300);
    auto socket = D2dSocket::connect({"127.0.0.39", peer.port(), "", false}, "127.0.0.39", "D2D thumbnail", t);
    ASSERT_TRUE(socket);
    std::string frame(200, '\0');
    auto got = (*socket)->read_exact(frame.data(), frame.size());
    ASSERT_FALSE(got);
    EXPECT_THAT(got.error().text, StartsWith("only "));
    EXPECT_THAT(got.error().text, HasSubstr(" of 200 bytes arrived within 300 ms: the TV sends slower than 1048576 "
                                            "bytes a second"));
    EXPECT_EQ(got.error().kind, ErrorKind::TimedOut);

    // The allowance grows with the declared size: at a floor of 10 bytes a second, 20
    // bytes may take 2 s more than one read, and a peer of that pace gets through.
    testing::TricklePeer paced("127.0.0.39", std::string(20, 'y'), std::chrono::milliseconds(20));
    // With a floor of 10 bytes a second, 20 bytes add 2 s to the allowance. The paced peer needs
    // about 400 ms, so the read finishes.
    t.floor_bytes_per_second = 10;
    auto second = D2dSocket::connect({"127.0.0.39", paced.port(), "", false}, "127.0.0.39", "D2D thumbnail", t);
    ASSERT_TRUE(second);
    std::string small(20, '\0');
    auto whole = (*second)->read_exact(small.data(), small.size());
    ASSERT_TRUE(whole) << whole.error().text;
    EXPECT_EQ(small, std::string(20, 'y'));
    EXPECT_EQ(D2dTimeouts{}.floor_bytes_per_second, 1024u * 1024u);
}

// Plain TCP connects fine, but the TLS handshake against a peer that does not speak TLS fails,
// with an error prefixed by the kind. Both timeouts passed here are 5 s.
TEST(D2dSocketConnect, TlsHandshakeWithAPlainPeerFails) {
    fake_tv::D2dThumbnailListener tv("127.0.0.1", false, std::string(200, 'x'));
    auto socket = D2dSocket::connect({"127.0.0.1", tv.port(), "", true}, "127.0.0.1", "D2D thumbnail",
                                     {std::chrono::milliseconds(5000), std::chrono::milliseconds(5000)});
    ASSERT_TRUE(socket);
    auto st = (*socket)->start_tls();
    ASSERT_FALSE(st);
    EXPECT_THAT(st.error().text, StartsWith("D2D thumbnail TLS: "));
}

}  // namespace
}  // namespace easelry::tv
