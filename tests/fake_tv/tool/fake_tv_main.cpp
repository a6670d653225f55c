// fake-tv: the fake Art-Mode television for manual runs. Serves on a loopback
// address until interrupted and prints one line per answered request.
#include <atomic>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include <fmt/format.h>

#include "data/time_text.h"
#include "fake_tv/art_server.h"
#include "fake_tv/d2d_service.h"
#include "fake_tv/fake_tv.h"

#ifndef _WIN32
#include <pthread.h>
#include <signal.h>
#endif

namespace {

using easelry::fake_tv::FakeTv;
using easelry::fake_tv::FakeTvOptions;

// The usage text goes to stdout, both for --help and after an unknown option.
void print_usage() {
    std::puts(
        "usage: fake-tv [--address ADDR] [--rest-port N] [--art-port N] [--mdns-port N] [--ssdp-port N]\n"
        "               [--artworks N] [--fault NAME[=VALUE]]... [--no-discovery] [--join-groups]\n"
        "               [--list-faults]\n"
        "Serves a fake television on a loopback address (default 127.0.0.1) until interrupted.\n"
        "A port of 0 picks a free one. --join-groups also answers mDNS and SSDP on their multicast\n"
        "groups, as a set on a network does: for a network namespace of your own (unshare -rn)\n"
        "whose loopback is up and carries multicast.");
}

bool parse_number(std::string_view text, int max, int& out) {
    // The whole text must be consumed, so "12a" and "" fail. from_chars accepts a leading '-',
    // which the range check then rejects. On a partial match `out` may already hold the number
    // parsed so far, but every caller then exits.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && out >= 0 && out <= max;
}

// The suffix returned here is shown after a fault's name in --list-faults. A flag fault shows its
// bare name.
std::string_view kind_text(easelry::fake_tv::FaultKind kind) {
    using easelry::fake_tv::FaultKind;
    switch (kind) {
        case FaultKind::flag: return "";
        case FaultKind::requests: return "=REQUEST,...";
        case FaultKind::number: return "=N";
        case FaultKind::text: return "=TEXT";
    }
    // This return covers a value outside the listed enumerators.
    return "";
}

#ifdef _WIN32
std::atomic<bool> g_stop{false};
void on_signal(int) { g_stop = true; }
#endif

}  // namespace

int main(int argc, char** argv) {
    FakeTvOptions options;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        // This helper takes the next argument as the option's value.
        auto value = [&](std::string_view& out) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "fake-tv: %s needs a value\n", argv[i]);
                return false;
            }
            // The pre-increment makes the outer loop skip the value it consumed. The error message
            // above runs before it, so it still names the option.
            out = argv[++i];
            return true;
        };
        // Ports run from 0 to 65535.
        auto port = [&](std::uint16_t& out) {
            std::string_view text;
            int n = 0;
            if (!value(text)) return false;
            if (!parse_number(text, 65535, n)) {
                std::fprintf(stderr, "fake-tv: not a port: %.*s\n", static_cast<int>(text.size()), text.data());
                return false;
            }
            out = static_cast<std::uint16_t>(n);
            return true;
        };
        // One buffer is shared by all options that take a value.
        std::string_view text;
        if (arg == "--help" || arg == "-h") {
            print_usage();
            return 0;
        } else if (arg == "--list-faults") {
            for (const auto& f : easelry::fake_tv::kFaults) {
                const std::string name = fmt::format("{}{}", f.name, kind_text(f.kind));
                std::printf("%-34s %.*s\n", name.c_str(), static_cast<int>(f.description.size()), f.description.data());
            }
            return 0;
        } else if (arg == "--address") {
            if (!value(text)) return 2;
            options.address = std::string(text);
        } else if (arg == "--rest-port") {
            if (!port(options.rest_port)) return 2;
        } else if (arg == "--art-port") {
            if (!port(options.art_port)) return 2;
        } else if (arg == "--mdns-port") {
            if (!port(options.mdns_port)) return 2;
        } else if (arg == "--ssdp-port") {
            if (!port(options.ssdp_port)) return 2;
        } else if (arg == "--no-discovery") {
            options.serve_discovery = false;
        } else if (arg == "--join-groups") {
            options.join_groups = true;
        } else if (arg == "--artworks") {
            if (!value(text)) return 2;
            if (!parse_number(text, 100000, options.seeded_artworks)) {
                // `value` has already advanced i, so argv[i] here is the rejected number, not the
                // option.
                std::fprintf(stderr, "fake-tv: not a number of artworks: %s\n", argv[i]);
                return 2;
            }
        } else if (arg == "--fault") {
            if (!value(text)) return 2;
            // The fault is checked on a throwaway FaultModel, so a bad name or value fails here
            // rather than at start. The text itself is kept for the real model.
            if (auto checked = easelry::fake_tv::FaultModel().apply(text); !checked) {
                std::fprintf(stderr, "fake-tv: %s (see --list-faults)\n", checked.error().text.c_str());
                return 2;
            }
            options.faults.emplace_back(text);
        } else {
            std::fprintf(stderr, "fake-tv: unknown option %s\n", argv[i]);
            print_usage();
            return 2;
        }
    }

    static std::mutex out_lock;
    // The mutex is static so the capture-free lambda can reach it. Serving threads may log at the
    // same time, and the lock keeps each timestamped line whole. The flush makes each line appear
    // at once.
    options.request_log = [](const std::string& line) {
        std::lock_guard guard(out_lock);
        std::printf("%s %s\n", easelry::data::now_rfc3339().c_str(), line.c_str());
        std::fflush(stdout);
    };

#ifndef _WIN32
    // Signals are taken by sigwait below, not by the serving threads.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // The mask has to be set before FakeTv starts its threads. New threads inherit the creating
    // thread's mask, so none of them receives these signals.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
#endif

    // Both services are added before start.
    FakeTv tv(options);
    tv.add_service(std::make_unique<easelry::fake_tv::ArtService>());
    tv.add_service(std::make_unique<easelry::fake_tv::D2dService>());
    // A start failure exits with 1, unlike the usage errors, which exit with 2.
    if (auto started = tv.start(); !started) {
        std::fprintf(stderr, "fake-tv: %s\n", started.error().text.c_str());
        return 1;
    }
    // The discovery part is printed only when discovery is served.
    std::string discovery = options.serve_discovery
                                ? fmt::format(", mDNS UDP {}, SSDP UDP {}{}", tv.mdns_port(), tv.ssdp_port(),
                                              options.join_groups ? " (also on their groups)" : "")
                                : std::string();
    // The ports printed are the ones actually bound. A requested port of 0 is replaced by the free
    // port the system picked.
    std::printf("fake-tv serving %s: REST TCP %u, Art TLS %u%s; %d seeded artwork(s)\n", tv.address().c_str(),
                static_cast<unsigned>(tv.rest_port()),
                static_cast<unsigned>(easelry::fake_tv::art_server_of(tv)->port()), discovery.c_str(),
                options.seeded_artworks);
    // The faults given with --fault are echoed as the running model reports them.
    for (const auto& fault : tv.faults().active()) std::printf("fault in force: %s\n", fault.c_str());
    std::fflush(stdout);

#ifndef _WIN32
    // sigwait returns on the first SIGINT or SIGTERM, because both stay blocked in every thread.
    int received = 0;
    sigwait(&signals, &received);
#else
    // Windows has no sigwait. The handler only sets an atomic flag, and the main thread checks it
    // every 200 ms.
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(200));
#endif
    // The services stop before the final line is printed, so "fake-tv stopped" appears only after
    // serving has ended.
    tv.stop();
    std::puts("fake-tv stopped");
    return 0;
}
