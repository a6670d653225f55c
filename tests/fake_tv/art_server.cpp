/*
 * Runs a TLS WebSocket server that stands in for a television's art channel during tests. One
 * thread accepts connections. Each connection then gets its own io_context and thread, does the
 * TLS handshake and HTTP upgrade with blocking calls, records the handshake, and reads frames
 * while sending through a single outbox so that writes never overlap. Requests arriving as
 * ms.channel.emit envelopes are answered by raw frames, a registered handler or built-in
 * television state, all shaped by the shared FaultModel and delayed by its latency. Settings, logs
 * and the connection list sit under one mutex, and stop() shuts sockets down, joins threads and
 * drains each connection's handlers so it is freed.
 */
#include "fake_tv/art_server.h"

#include <sys/socket.h>

#include <openssl/ssl.h>

#include <array>
#include <atomic>
#include <cctype>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include <fmt/format.h>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

namespace easelry::fake_tv {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using nlohmann::json;

namespace {

// Decodes %XX escapes, so %20 becomes a space. A % not followed by two hex digits is copied as it
// is, and + is left unchanged.
std::string percent_decode(std::string_view text) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2])));
            i += 2;
            continue;
        }
        out.push_back(text[i]);
    }
    return out;
}

// Splits the text after the first ? at each & into name=value pairs. Only values are
// percent-decoded, a pair without = maps to an empty value, and a repeated name keeps its last
// value. For example, /x?name=a%20b&token gives name "a b" and token "".
std::map<std::string, std::string> query_of(std::string_view target) {
    std::map<std::string, std::string> out;
    const auto q = target.find('?');
    if (q == std::string_view::npos) return out;
    std::string_view rest = target.substr(q + 1);
    while (!rest.empty()) {
        const auto amp = rest.find('&');
        std::string_view pair = rest.substr(0, amp);
        const auto eq = pair.find('=');
        out[std::string(pair.substr(0, eq))] =
            eq == std::string_view::npos ? std::string() : percent_decode(pair.substr(eq + 1));
        if (amp == std::string_view::npos) break;
        rest.remove_prefix(amp + 1);
    }
    return out;
}

// Builds a server context from the identity's PEM chain and key. asio throws on bad PEM, so the
// error reaches the constructor's or set_identity's caller.
std::shared_ptr<ssl::context> server_context(const TlsIdentity& identity) {
    auto ctx = std::make_shared<ssl::context>(ssl::context::tls_server);
    ctx->use_certificate_chain(asio::buffer(identity.certificate_pem));
    ctx->use_private_key(asio::buffer(identity.private_key_pem), ssl::context::pem);
    return ctx;
}

// Gives the fixed id used to tag unrelated events, stale errors and stale answers, so they do not
// carry the id of the request being answered.
std::string other_request_id() { return "00000000-dead-4bee-8f00-000000000000"; }

}  // namespace

struct ArtServer::Impl {
    // One queued outgoing action: a text or binary frame with its data, a ping, a close, or Drop,
    // which cuts the TCP connection without a WebSocket close.
    struct Out {
        enum Kind { Text, Binary, Ping, Close, Drop } kind;
        std::string data;
    };

    // Holds one accepted connection. It is shared by the server's list and by each pending handler
    // through shared_from_this, and all of its async work runs on its own ioc and thread.
    struct Conn : std::enable_shared_from_this<Conn> {
        Impl& server;
        asio::io_context ioc;
        std::shared_ptr<ssl::context> ctx;
        websocket::stream<ssl::stream<tcp::socket>> ws;
        asio::steady_timer chatter_timer;
        std::vector<std::shared_ptr<asio::steady_timer>> answer_timers;  // answers not yet due
        asio::steady_timer::time_point answers_free{};                   // one at a time: the last one due
        beast::flat_buffer buffer;
        std::deque<Out> outbox;
        bool writing = false;
        // Set once the upgrade names the art channel. It is atomic because send_art_event reads it
        // from another thread.
        std::atomic<bool> art{false};
        // Requests that arrive before ms.channel.ready was sent are counted and then dropped.
        bool ready_sent = false;
        // Set by on_open to skip reading entirely after the connect answer.
        bool hold_unread = false;
        // Set when run returns. The accept loop joins and removes connections that have this set.
        std::atomic<bool> finished{false};
        bool closing = false;  // set by stop(): nothing new is started
        std::thread thread;

        Conn(Impl& s, std::shared_ptr<ssl::context> c)
            : server(s), ctx(std::move(c)), ws(ioc, *ctx), chatter_timer(ioc) {}

        // A WebSocket stream allows only one write in flight. A new message therefore starts
        // writing only when none is under way, and each completion handler pulls the next one.
        void enqueue(Out out) {
            outbox.push_back(std::move(out));
            if (!writing) write_next();
        }

        void write_next() {
            // Once stop() has set closing, the queue is emptied so nothing new goes out.
            if (closing) outbox.clear();
            if (outbox.empty()) {
                writing = false;
                return;
            }
            writing = true;
            Out out = std::move(outbox.front());
            outbox.pop_front();
            auto self = shared_from_this();
            switch (out.kind) {
                case Out::Text:
                case Out::Binary: {
                    ws.binary(out.kind == Out::Binary);
                    // The payload moves into storage that the handler shares, because the buffer
                    // must outlive the asynchronous write.
                    auto data = std::make_shared<std::string>(std::move(out.data));
                    ws.async_write(asio::buffer(*data), [self, data](const beast::error_code& ec, std::size_t) {
                        // On a write error the chain stops with writing cleared. Any messages left
                        // in the outbox wait for the next enqueue to restart it.
                        if (ec) {
                            self->writing = false;
                            return;
                        }
                        self->write_next();
                    });
                    break;
                }
                case Out::Ping:
                    ws.async_ping(websocket::ping_data("fake-ping"), [self](const beast::error_code& ec) {
                        if (ec) {
                            self->writing = false;
                            return;
                        }
                        self->write_next();
                    });
                    break;
                case Out::Close:
                    ws.async_close(websocket::close_reason(websocket::close_code::normal, "bye"),
                                   [self](const beast::error_code&) { self->writing = false; });
                    break;
                case Out::Drop: {
                    beast::error_code ignored;
                    // Drop shuts the TCP socket both ways, stops the chatter and discards the rest
                    // of the queue, so the client sees the connection vanish with no close frame.
                    beast::get_lowest_layer(ws).shutdown(tcp::socket::shutdown_both, ignored);
                    chatter_timer.cancel();
                    outbox.clear();
                    writing = false;
                    break;
                }
            }
        }

        static Out json_out(const json& value, bool binary) {
            if (!binary) return {Out::Text, value.dump()};
            // A binary frame as televisions send them: a length header, the JSON, image bytes.
            std::string bytes("\x00\x2a", 2);
            bytes += value.dump();
            bytes += std::string("\xff\xd8\xff\xe0{\"not\":", 11);
            return {Out::Binary, std::move(bytes)};
        }

        // Every outgoing JSON message goes through enqueue and so shares the single write chain.
        void send_json(const json& value, bool binary = false) { enqueue(json_out(value, binary)); }

        // The messages of one answer, `delay` after its request; one at a time, each
        // answer also waits for the answers queued before it.
        void deliver(std::vector<Out> outs, std::chrono::milliseconds delay, bool one_at_a_time) {
            // With no delay, or nothing to send, the messages are queued at once in order.
            if (delay.count() <= 0 || outs.empty()) {
                for (auto& out : outs) enqueue(std::move(out));
                return;
            }
            const auto now = asio::steady_timer::clock_type::now();
            auto at = now + delay;
            if (one_at_a_time) {
                // Each answer is due delay after the later of now and the previous answer's due
                // time. With 100 ms latency, three requests arriving together are answered at 100,
                // 200 and 300 ms.
                at = std::max(now, answers_free) + delay;
                answers_free = at;
            }
            // The timer is kept in answer_timers so that cancel_answers can cut it short when the
            // connection ends.
            auto timer = std::make_shared<asio::steady_timer>(ioc, at);
            answer_timers.push_back(timer);
            auto self = shared_from_this();
            timer->async_wait([self, timer, outs = std::move(outs)](const beast::error_code& ec) mutable {
                // The timer removes itself from the list whether it fired or was cancelled. On
                // cancel, or after stop(), its messages are dropped.
                std::erase(self->answer_timers, timer);
                if (ec || self->closing) return;
                for (auto& out : outs) self->enqueue(std::move(out));
            });
        }

        void cancel_answers() {
            // Cancelled timers run their handlers with an error, which drops the messages they
            // held.
            for (auto& timer : answer_timers) timer->cancel();
        }

        // Sends a clientConnect event every 5 ms until closing is set or the timer is cancelled,
        // as unrelated traffic on a connection that is otherwise stalled.
        void chatter() {
            if (closing) return;
            send_json(json{{"event", "ms.channel.clientConnect"}, {"data", json::object()}});
            chatter_timer.expires_after(std::chrono::milliseconds(5));
            auto self = shared_from_this();
            chatter_timer.async_wait([self](const beast::error_code& ec) {
                if (!ec) self->chatter();
            });
        }

        void do_read() {
            auto self = shared_from_this();
            // A read error, such as the client closing, stops the chatter and any pending answers.
            // No timer then keeps the ioc busy.
            ws.async_read(buffer, [self](const beast::error_code& ec, std::size_t) {
                if (ec) {
                    self->chatter_timer.cancel();
                    self->cancel_answers();
                    return;
                }
                if (self->closing) return;
                std::string payload = beast::buffers_to_string(self->buffer.data());
                // The buffer is emptied before handling, so the next read starts fresh. The next
                // read begins only after on_message returns, which keeps requests in arrival
                // order.
                self->buffer.consume(self->buffer.size());
                self->server.on_message(*self, self->ws.got_text(), payload);
                self->do_read();
            });
        }

        // A set whose process stopped: the system still accepts the connection, and the
        // client's hello is read and never answered until the client gives up.
        void stall_unanswered() {
            // Reads raw TCP bytes without ever starting TLS, until the peer closes or the read
            // fails.
            std::array<char, 4096> ignored;
            beast::error_code ec;
            while (!ec) beast::get_lowest_layer(ws).read_some(asio::buffer(ignored), ec);
        }

        // Runs on the connection's own thread. It does a blocking TLS handshake and a blocking
        // read of the upgrade request, then accepts and runs the async loop until ioc runs out of
        // work or is stopped. Any exception, such as a failed handshake, just ends the connection,
        // and finished is set either way.
        void run(const std::string& address) {
            if (server.unanswering) {
                stall_unanswered();
                finished = true;
                return;
            }
            try {
                // The identity may have changed while this connection waited to be accepted.
                if (auto current = server.current_context(); current != ctx) {
                    // Swapping the SSL_CTX before the handshake makes a set_identity call made
                    // after the accept still take effect.
                    SSL_set_SSL_CTX(ws.next_layer().native_handle(), current->native_handle());
                    ctx = std::move(current);
                }
                ws.next_layer().handshake(ssl::stream_base::server);
                http::request<http::string_body> req;
                beast::flat_buffer hb;
                http::read(ws.next_layer(), hb, req);
                FakeHandshake hs;
                hs.target = std::string(req.target());
                hs.had_user_agent = req.find(http::field::user_agent) != req.end();
                // Records whether the client's TLS hello carried a server name.
                hs.had_sni = SSL_get_servername(ws.next_layer().native_handle(), TLSEXT_NAMETYPE_host_name) != nullptr;
                for (const auto& field : req) {
                    std::string header(field.name_string());
                    // Header names are stored lower-cased, in the order the client sent them.
                    for (auto& c : header) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                    hs.header_names.push_back(header);
                }
                const std::string prefix = "/api/v2/channels/";
                std::string path = hs.target.substr(0, hs.target.find('?'));
                // The channel is the path after /api/v2/channels/ with the query cut off. Any
                // other path leaves it empty.
                if (path.rfind(prefix, 0) == 0) hs.channel = path.substr(prefix.size());
                auto query = query_of(hs.target);
                hs.name = query["name"];
                hs.token = query["token"];
                // The callback runs on this connection's thread, but pongs is shared across
                // connections and read by tests, so it is atomic.
                ws.control_callback([this](websocket::frame_type kind, beast::string_view) {
                    if (kind == websocket::frame_type::pong) ++server.pongs;
                });
                ws.accept(req);
                // Only art-app connections get request handling, because on_message ignores the
                // rest.
                art = hs.channel == "com.samsung.art-app";
                server.record_handshake(hs);
                server.on_open(*this, hs);
                if (hold_unread) {
                    // A timer set to the far future is the only pending work. It keeps ioc.run()
                    // from returning until stop() intervenes.
                    chatter_timer.expires_at(asio::steady_timer::time_point::max());
                    chatter_timer.async_wait([](const beast::error_code&) {});
                } else {
                    do_read();
                }
                ioc.run();
            } catch (const std::exception&) {}
            finished = true;
        }
    };

    Options options;
    std::shared_ptr<ArtworkStore> store;
    asio::io_context accept_ioc;
    tcp::acceptor acceptor{accept_ioc};
    std::thread accept_thread;
    std::atomic<bool> stopping{false};
    std::atomic<int> pongs{0};
    std::atomic<int> accepted{0};
    std::atomic<bool> unanswering{false};
    std::atomic<int> before_ready{0};

    // Guards the identity, context, tokens, handlers, logs, connection list and television state
    // below. The atomics above are read without it.
    mutable std::mutex mutex;
    TlsIdentity identity;
    std::shared_ptr<ssl::context> ctx;
    std::shared_ptr<FaultModel> faults;
    std::set<std::string> known_tokens;
    // The token issued to a pairing client that presents no known token. set_granted_token can
    // change it.
    std::string granted_token = "17345678";
    std::map<std::string, RequestHandler> handlers;
    std::map<std::string, std::vector<std::string>> raw_answers;
    BinaryHandler binary_handler;
    std::vector<json> requests;
    std::vector<FakeHandshake> handshakes;
    std::vector<std::shared_ptr<Conn>> conns;

    // Television state.
    std::string artmode = "on";
    json settings = json{{"brightness", "5"},
                         {"brightness_sensor_setting", "off"},
                         {"motion_timer", "off"},
                         {"motion_sensitivity", "2"}};
    // A select_image made under art-display-lag waits here. The shown artwork changes only after
    // pending_checks get_current_artwork calls.
    std::optional<std::string> pending_select;
    int pending_checks = 0;

    std::shared_ptr<ssl::context> current_context() const {
        std::lock_guard lock(mutex);
        return ctx;
    }

    void record_handshake(const FakeHandshake& hs) {
        std::lock_guard lock(mutex);
        handshakes.push_back(hs);
    }

    // On channels other than art-app this plays the pairing step: a refusal, a stall, a malformed
    // connect, or a connect that may carry a token. On the art channel it sends connect and then
    // ready unless a fault holds them back.
    void on_open(Conn& conn, const FakeHandshake& hs) {
        const FaultModel& f = *faults;
        if (!conn.art) {
            if (f.on("art-refuse-pairing")) {
                conn.send_json(json{{"event", "ms.channel.unauthorized"}, {"data", json::object()}});
                return;
            }
            if (f.on("art-stall-connect")) {
                if (f.on("art-chatter")) conn.chatter();
                return;
            }
            json data = json{{"id", "fake-client"}, {"clients", json::array()}};
            std::lock_guard lock(mutex);
            if (f.on("art-malformed-connect")) {
                // The connect text is cut off before its closing braces, so it is not valid JSON.
                conn.enqueue({Out::Text, fmt::format("{{\"event\":\"ms.channel.connect\",\"data\":{{\"token\":\"{}\"",
                                                     granted_token)});
                return;
            }
            // A token the client already holds is echoed back. Otherwise the granted token is
            // issued and remembered as known, unless art-no-token leaves it out.
            if (!hs.token.empty() && known_tokens.count(hs.token)) {
                data["token"] = hs.token;
            } else if (!f.on("art-no-token")) {
                known_tokens.insert(granted_token);
                bool digits =
                    !granted_token.empty() && granted_token.find_first_not_of("0123456789") == std::string::npos;
                // stoull would throw on non-digits, so the number form under art-token-as-number
                // is used only when every character is a digit.
                if (f.on("art-token-as-number") && digits) data["token"] = std::stoull(granted_token);
                else data["token"] = granted_token;
            }
            conn.send_json(json{{"event", "ms.channel.connect"}, {"data", data}});
            // Not reading leaves the client's Close unanswered; the timer keeps the socket open.
            if (f.on("art-unanswered-close")) conn.hold_unread = true;
            return;
        }
        if (f.on("art-channel-timeout")) {
            conn.send_json(json{{"event", "ms.channel.timeOut"}, {"data", json::object()}});
            return;
        }
        if (f.on("art-stall-connect")) {
            if (f.on("art-chatter")) conn.chatter();
            return;
        }
        conn.send_json(
            json{{"event", "ms.channel.connect"}, {"data", {{"id", "fake-client"}, {"clients", json::array()}}}});
        if (f.on("art-never-ready")) return;
        conn.send_json(json{{"event", "ms.channel.ready"}, {"data", json::object()}});
        conn.ready_sent = true;
    }

    // Each art answer travels inside a d2d_service_message whose data is the inner JSON as an
    // indented string. art-inner-as-object puts the object there directly instead.
    json wrap(const json& inner, const FaultModel& f) {
        return json{{"event", "d2d_service_message"},
                    {"from", "host"},
                    {"data", !f.on("art-inner-as-object") ? json(inner.dump(2)) : inner}};
    }

    // Tags an inner message with the id it answers. A __no_id key is removed and suppresses all
    // ids and target_client_id. Messages with their own id keep it, art-old-firmware writes only
    // id, and otherwise both request_id and id are set.
    void fill_ids(json& inner, const std::string& id, const FaultModel& f) {
        if (inner.contains("__no_id")) {
            inner.erase("__no_id");
            return;
        }
        if (inner.contains("request_id") || inner.contains("id")) return;
        if (f.on("art-old-firmware")) {
            inner["id"] = id;
        } else {
            inner["request_id"] = id;
            inner["id"] = id;
        }
        inner["target_client_id"] = "fake-client";
    }

    json error_inner(const json& request, const std::string& code) {
        // An error event that quotes the request as a JSON string, with the given code.
        return json{{"event", "error"}, {"request_data", request.dump()}, {"error_code", code}};
    }

    // Binary frames go to the binary handler, and each of its answers is sent at once with empty
    // ids. No latency or per-request faults apply to them. A text frame must be an ms.channel.emit
    // whose params.data is a string holding a JSON object with a string request field. Anything
    // else is dropped without a reply.
    void on_message(Conn& conn, bool text, const std::string& payload) {
        if (!conn.art) return;
        if (!text) {
            BinaryHandler handler;
            {
                std::lock_guard lock(mutex);
                handler = binary_handler;
            }
            if (handler) {
                const FaultModel& f = *faults;
                for (auto inner : handler(payload)) {
                    fill_ids(inner, "", f);
                    conn.send_json(wrap(inner, f));
                }
            }
            return;
        }
        json envelope = json::parse(payload, nullptr, false);
        if (!envelope.is_object() || envelope.value("method", "") != "ms.channel.emit") return;
        const json& params = envelope["params"];
        if (!params.is_object() || !params.contains("data") || !params["data"].is_string()) return;
        json request = json::parse(params["data"].get<std::string>(), nullptr, false);
        if (!request.is_object() || !request.contains("request") || !request["request"].is_string()) return;
        if (!conn.ready_sent) {
            // Before ready was sent, a valid request is only counted. It is neither logged nor
            // answered.
            ++before_ready;
            return;
        }
        const std::string name = request["request"].get<std::string>();
        const std::string id = request.value("request_id", request.value("id", ""));
        RequestHandler handler;
        std::vector<std::string> raw;
        {
            // The request is logged, and its handler and raw frames are copied under the lock, so
            // they later run without holding it.
            std::lock_guard lock(mutex);
            requests.push_back(request);
            if (auto it = handlers.find(name); it != handlers.end()) handler = it->second;
            if (auto it = raw_answers.find(name); it != raw_answers.end()) raw = it->second;
        }
        if (options.request_log) options.request_log(fmt::format("Art {}", name));
        const FaultModel& f = *faults;
        // art-silent and stop_answering swallow a request after it has been logged.
        if (f.on("art-silent") || unanswering) return;
        // Everything this request gets goes out as one answer, after the latency in force.
        struct Reply {
            // Gathers this request's messages and hands them to deliver when it goes out of scope.
            // Every early return below therefore still sends what was gathered, with the latency
            // and ordering in force.
            Conn& conn;
            std::chrono::milliseconds delay;
            bool one_at_a_time;
            std::vector<Out> outs;
            void send(const json& value, bool binary = false) { outs.push_back(Conn::json_out(value, binary)); }
            void add(Out out) { outs.push_back(std::move(out)); }
            ~Reply() { conn.deliver(std::move(outs), delay, one_at_a_time); }
        } reply{conn, std::chrono::milliseconds(f.number("art-latency-ms").value_or(0)), f.on("art-one-at-a-time"), {}};
        // art-drop cuts the connection, after the latency, instead of answering.
        if (f.on_for("art-drop", name)) {
            reply.add({Out::Drop, {}});
            return;
        }
        // art-unrelated-events sends that many art_mode_changed events, tagged with the foreign
        // id, ahead of the answer.
        for (std::int64_t i = 0, n = f.number("art-unrelated-events").value_or(0); i < n; ++i) {
            json event{{"event", "art_mode_changed"}, {"status", "on"}, {"content_id", fmt::format("MY_F9{:03}", i)}};
            fill_ids(event, other_request_id(), f);
            reply.send(wrap(event, f));
        }
        const bool binary = f.on_for("art-binary", name);
        if (f.on_for("art-ping", name)) reply.add({Out::Ping, {}});
        if (f.on_for("art-stale-error", name)) {
            // An error answering some other select_image, tagged with the foreign id, goes out
            // before the real answer.
            json stale_request{{"request", "select_image"},
                               {"id", other_request_id()},
                               {"request_id", other_request_id()}};
            json err = error_inner(stale_request, "-9");
            fill_ids(err, other_request_id(), f);
            reply.send(wrap(err, f));
        }
        // art-stall leaves the request unanswered, but anything gathered above still goes out.
        if (f.on_for("art-stall", name)) return;
        if (f.on_for("art-close", name)) {
            reply.add({Out::Close, {}});
            return;
        }
        // Raw frames replace the whole answer. Each is sent as text exactly as given, except that
        // the first @request_id@ in a frame becomes the request's id.
        if (!raw.empty()) {
            for (std::string text : raw) {
                constexpr std::string_view kId = "@request_id@";
                if (auto at = text.find(kId); at != std::string::npos) text.replace(at, kId.size(), id);
                reply.add({Out::Text, std::move(text)});
            }
            return;
        }
        if (f.on_for("art-malformed", name)) {
            // The frame is truncated JSON.
            reply.add({Out::Text, "{\"event\": \"d2d_service_message\", \"data\": "});
            return;
        }
        if (f.on_for("art-error", name)) {
            // The error code defaults to -1, and the frame is sent binary when art-binary is on
            // for this request.
            json err = error_inner(request, f.text("art-error-code").value_or("-1"));
            fill_ids(err, id, f);
            reply.send(wrap(err, f), binary);
            return;
        }
        // A registered handler's answers take the place of the built-in ones.
        std::vector<json> answers = handler ? handler(request) : builtin(request, f);
        // art-stale first sends a copy of each answer re-tagged with the foreign id, so the real
        // answer arrives after it.
        if (f.on_for("art-stale", name)) {
            for (auto stale : answers) {
                stale.erase("request_id");
                stale.erase("id");
                fill_ids(stale, other_request_id(), f);
                reply.send(wrap(stale, f));
            }
        }
        for (auto& inner : answers) {
            fill_ids(inner, id, f);
            reply.send(wrap(inner, f), binary);
        }
    }

    // Holds the television's own behaviour for each known request name, reading and changing
    // artmode, settings and the store under the mutex. An unknown name gets an error with code -1.
    std::vector<json> builtin(const json& request, const FaultModel& f) {
        const std::string name = request["request"].get<std::string>();
        std::lock_guard lock(mutex);
        if (name == "api_version") return {json{{"event", "api_version"}, {"version", options.api_version}}};
        if (name == "get_api_version") return {json{{"event", "get_api_version"}, {"version", options.api_version}}};
        if (name == "get_artmode_status") return {json{{"event", "artmode_status"}, {"value", artmode}}};
        if (name == "set_artmode_status") {
            artmode = request.value("value", artmode);
            return {json{{"event", "artmode_status"}, {"value", artmode}}};
        }
        if (name == "get_artmode_settings") {
            json list = json::array();
            // nlohmann::json objects iterate in sorted key order, so the item list comes out
            // alphabetical, sent as a JSON string.
            for (auto& [item, value] : settings.items()) list.push_back(json{{"item", item}, {"value", value}});
            return {json{{"event", "get_artmode_settings"}, {"data", list.dump()}}};
        }
        static const std::map<std::string, std::string> kSettings = {{"set_brightness", "brightness"},
                                                                     {"set_brightness_sensor_setting",
                                                                      "brightness_sensor_setting"},
                                                                     {"set_motion_timer", "motion_timer"},
                                                                     {"set_motion_sensitivity", "motion_sensitivity"}};
        if (auto it = kSettings.find(name); it != kSettings.end()) {
            // A set request without a value stores null.
            settings[it->second] = request.contains("value") ? request["value"] : json();
            return {json{{"event", name}, {"value", settings[it->second]}}};
        }
        if (name == "get_device_info") {
            json answer = options.device_info.is_object() ? options.device_info : json::object();
            answer["event"] = "get_device_info";
            return {answer};
        }
        if (name == "get_content_list") {
            return {json{{"event", f.on("art-old-firmware") ? "content_list" : "get_content_list"},
                         {"content_list", store->content_list().dump()}}};
        }
        if (name == "get_current_artwork") {
            // A pending selection counts down one check per call. With a lag of 2, the first call
            // still reports the old artwork and the second reports the new one.
            if (pending_select && --pending_checks <= 0) {
                store->set_current(*pending_select);
                pending_select.reset();
            }
            const std::string current = store->current();
            json answer{{"event", f.on("art-old-firmware") ? "current_artwork" : "get_current_artwork"},
                        {"content_id", current}};
            if (auto a = store->find(current)) answer["matte_id"] = a->matte_id;
            return {answer};
        }
        if (name == "select_image") {
            const std::string wanted = request.value("content_id", "");
            const std::int64_t lag = f.number("art-display-lag").value_or(0);
            // A negative lag answers success but leaves the shown artwork unchanged.
            if (lag == 0) {
                store->set_current(wanted);
            } else if (lag > 0) {
                pending_select = wanted;
                pending_checks = static_cast<int>(lag);
            }
            // The answer reports the image as shown even while its selection is still pending.
            return {json{{"event", "image_selected"}, {"content_id", wanted}, {"is_shown", "Yes"}}};
        }
        if (name == "change_matte") {
            const std::string content_id = request.value("content_id", "");
            if (!store->set_matte(content_id, request.value("matte_id", ""))) return {error_inner(request, "-1")};
            return {json{{"event", "matte_changed"},
                         {"content_id", content_id},
                         {"matte_id", request.value("matte_id", "")}}};
        }
        if (name == "delete_image_list") {
            json removed = json::array();
            if (request.contains("content_id_list") && request["content_id_list"].is_array()) {
                for (const auto& entry : request["content_id_list"]) {
                    // Entries that are not objects with a string content_id are skipped. Only the
                    // ids the store reports as removed are listed in the answer.
                    if (!entry.is_object() || !entry.contains("content_id") || !entry["content_id"].is_string())
                        continue;
                    if (store->remove(entry["content_id"].get<std::string>()))
                        removed.push_back(json{{"content_id", entry["content_id"]}});
                }
            }
            return {json{{"event", "image_deleted"}, {"content_id_list", removed.dump()}}};
        }
        return {error_inner(request, "-1")};
    }

    // Blocks in accept on its own thread until stop() shuts the listening socket down. Each new
    // connection takes the context current at accept time and gets its own thread and a place in
    // conns. Finished connections are joined and removed when the next one is accepted.
    void accept_loop() {
        while (!stopping) {
            std::shared_ptr<ssl::context> current;
            {
                std::lock_guard lock(mutex);
                current = ctx;
            }
            auto conn = std::make_shared<Conn>(*this, current);
            beast::error_code ec;
            acceptor.accept(beast::get_lowest_layer(conn->ws), ec);
            // An error, or a stop that raced the accept, ends the loop. A socket accepted at that
            // moment is dropped with conn.
            if (ec || stopping) break;
            ++accepted;
            // As a television does: small answers go out at once, not after a delayed ACK.
            beast::get_lowest_layer(conn->ws).set_option(boost::asio::ip::tcp::no_delay(true), ec);
            std::lock_guard lock(mutex);
            for (auto it = conns.begin(); it != conns.end();) {
                if ((*it)->finished) {
                    (*it)->thread.join();
                    it = conns.erase(it);
                } else {
                    ++it;
                }
            }
            conns.push_back(conn);
            conn->thread = std::thread([conn, address = options.address] { conn->run(address); });
        }
    }
};

// A missing store, fault model or identity gets a fresh default, and for the identity that default
// is self-signed. Bind or listen failures throw from here.
ArtServer::ArtServer(Options options) : impl_(std::make_unique<Impl>()) {
    Impl& s = *impl_;
    s.options = std::move(options);
    s.store = s.options.store ? s.options.store : std::make_shared<ArtworkStore>();
    s.faults = s.options.faults ? s.options.faults : std::make_shared<FaultModel>();
    s.identity = s.options.identity ? *s.options.identity : make_self_signed_identity();
    s.ctx = server_context(s.identity);
    const tcp::endpoint endpoint(asio::ip::make_address_v4(s.options.address), s.options.port);
    s.acceptor.open(endpoint.protocol());
    s.acceptor.set_option(tcp::acceptor::reuse_address(true));
    s.acceptor.bind(endpoint);
    s.acceptor.listen();
    // The bound port is written back into the options, so asking for port 0 reports the port the
    // system chose.
    s.options.port = s.acceptor.local_endpoint().port();
    s.accept_thread = std::thread([&s] { s.accept_loop(); });
}

ArtServer::~ArtServer() { stop(); }

void ArtServer::stop() {
    Impl& s = *impl_;
    // Runs once: the exchange makes later calls, the destructor's included, return at once.
    if (s.stopping.exchange(true)) return;
    ::shutdown(s.acceptor.native_handle(), SHUT_RDWR);
    if (s.accept_thread.joinable()) s.accept_thread.join();
    std::vector<std::shared_ptr<Impl::Conn>> conns;
    {
        std::lock_guard lock(s.mutex);
        conns = s.conns;
    }
    // Shutting each socket and stopping its ioc makes the thread's run() return. A thread in
    // stall_unanswered also wakes, because its read fails.
    for (auto& c : conns) {
        ::shutdown(beast::get_lowest_layer(c->ws).native_handle(), SHUT_RDWR);
        c->ioc.stop();
    }
    for (auto& c : conns) {
        if (c->thread.joinable()) c->thread.join();
        // A stopped context still holds the handlers that own their connection: end them
        // with "aborted", starting nothing new, so each connection is freed.
        beast::error_code ignored;
        c->closing = true;
        c->chatter_timer.cancel();
        c->cancel_answers();
        beast::get_lowest_layer(c->ws).close(ignored);
        // restart lets run_for execute the cancelled handlers. The two-second bound keeps stop
        // from hanging on one that never finishes.
        c->ioc.restart();
        c->ioc.run_for(std::chrono::seconds(2));
    }
    std::lock_guard lock(s.mutex);
    s.conns.clear();
}

const std::string& ArtServer::address() const { return impl_->options.address; }
std::uint16_t ArtServer::port() const { return impl_->options.port; }
ArtworkStore& ArtServer::store() { return *impl_->store; }
std::shared_ptr<ArtworkStore> ArtServer::shared_store() { return impl_->store; }

std::string ArtServer::certificate_sha256() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->identity.certificate_sha256;
}

// The context is built before the lock, so a bad PEM throws without changing anything. Only
// connections not yet handshaking pick up the new certificate.
void ArtServer::set_identity(TlsIdentity identity) {
    auto ctx = server_context(identity);
    std::lock_guard lock(impl_->mutex);
    impl_->identity = std::move(identity);
    impl_->ctx = std::move(ctx);
}

FaultModel& ArtServer::faults() { return *impl_->faults; }

void ArtServer::add_known_token(std::string token) {
    std::lock_guard lock(impl_->mutex);
    impl_->known_tokens.insert(std::move(token));
}

std::string ArtServer::granted_token() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->granted_token;
}

void ArtServer::set_granted_token(std::string token) {
    std::lock_guard lock(impl_->mutex);
    impl_->granted_token = std::move(token);
}

void ArtServer::set_raw_answer(std::string request, std::vector<std::string> frames) {
    std::lock_guard lock(impl_->mutex);
    impl_->raw_answers[std::move(request)] = std::move(frames);
}

void ArtServer::set_request_handler(std::string request, RequestHandler handler) {
    std::lock_guard lock(impl_->mutex);
    impl_->handlers[std::move(request)] = std::move(handler);
}

void ArtServer::set_binary_handler(BinaryHandler handler) {
    std::lock_guard lock(impl_->mutex);
    impl_->binary_handler = std::move(handler);
}

// From now on new connections stall before TLS, requests are logged but not answered, and
// send_art_event sends nothing.
void ArtServer::stop_answering() { impl_->unanswering = true; }

int ArtServer::connections_accepted() const { return impl_->accepted; }

// Pushes an unsolicited art event, without ids, to each art connection that has not finished. The
// send is posted to that connection's own ioc, so its outbox is touched only on its thread.
void ArtServer::send_art_event(const nlohmann::json& inner) {
    if (impl_->unanswering) return;
    std::vector<std::shared_ptr<Impl::Conn>> conns;
    {
        std::lock_guard lock(impl_->mutex);
        conns = impl_->conns;
    }
    const FaultModel& f = *impl_->faults;
    for (auto& c : conns) {
        if (!c->art || c->finished) continue;
        json wrapped = impl_->wrap(inner, f);
        asio::post(c->ioc, [c, wrapped] { c->send_json(wrapped); });
    }
}

std::vector<nlohmann::json> ArtServer::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->requests;
}

std::vector<std::string> ArtServer::request_names() const {
    std::lock_guard lock(impl_->mutex);
    std::vector<std::string> names;
    // Gives the request names in arrival order, with an empty name for a request that has no
    // request field.
    for (const auto& r : impl_->requests) names.push_back(r.value("request", ""));
    return names;
}

std::vector<FakeHandshake> ArtServer::handshakes() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->handshakes;
}

int ArtServer::pongs_received() const { return impl_->pongs; }
int ArtServer::requests_before_ready() const { return impl_->before_ready; }

// Configures an ArtServer from the fake television's address, art port, identity and faults. It
// seeds a fresh store with seeded_artworks artworks, each with only an id from next_content_id
// set, and routes request log lines to the television.
Status ArtService::start(FakeTv& tv) {
    ArtServer::Options options;
    options.address = tv.address();
    options.port = tv.options().art_port;
    options.api_version = tv.identity().art_api_version;
    options.device_info = json{{"name", tv.identity().name},
                               {"modelName", tv.identity().model_name},
                               {"FrameTVSupport", tv.identity().frame_tv_support ? "true" : "false"},
                               {"PowerState", tv.identity().power_state},
                               {"type", "Samsung SmartTV"}};
    options.store = std::make_shared<ArtworkStore>();
    options.faults = tv.shared_faults();
    for (int i = 0; i < tv.options().seeded_artworks; ++i) {
        FakeArtwork art;
        art.content_id = options.store->next_content_id();
        options.store->add(std::move(art));
    }
    // The callback holds tv by reference, so the television must outlive the server.
    options.request_log = [&tv](const std::string& line) { tv.log_request(line); };
    try {
        server_ = std::make_unique<ArtServer>(std::move(options));
    } catch (const std::exception& e) { return Error(fmt::format("TCP port {}: {}", tv.options().art_port, e.what())); }
    return success();
}

void ArtService::stop() {
    if (server_) server_->stop();
}

// Returns null when the television has no ArtService.
ArtServer* art_server_of(FakeTv& tv) {
    auto* service = tv.find_service<ArtService>();
    return service ? service->server() : nullptr;
}

}  // namespace easelry::fake_tv
